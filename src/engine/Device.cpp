/*
 * Keeps one process-wide description that Set replaces whole, so changing a single field means
 * copying Info(), editing the copy and setting it.
 */
#include "engine/Device.h"

namespace moon {

namespace {

DeviceDescription g_device;

}  // namespace

const DeviceDescription& Device::Info() { return g_device; }

void Device::Set(DeviceDescription info) { g_device = std::move(info); }

bool IsChinese(SystemLanguage language) {
    return language == SystemLanguage::Chinese || language == SystemLanguage::ChineseSimplified ||
           language == SystemLanguage::ChineseTraditional;
}

}  // namespace moon
