#include "engine/Device.h"

namespace moon {

namespace {

DeviceInfo g_device;

}  // namespace

const DeviceInfo& Device::Info() { return g_device; }

void Device::Set(DeviceInfo info) { g_device = std::move(info); }

bool IsChinese(SystemLanguage language) {
    return language == SystemLanguage::Chinese || language == SystemLanguage::ChineseSimplified ||
           language == SystemLanguage::ChineseTraditional;
}

}  // namespace moon
