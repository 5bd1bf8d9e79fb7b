#pragma once
// What the platform tells about the device: operating system text, model, name and
// type, the system language, network reachability and the installed package's
// identifier. The desktop defaults describe this machine plainly; tests and the CLI
// set them. Main thread only.

#include <string>

namespace moon {

enum class SystemLanguage {
    Unknown, English, Chinese, ChineseSimplified, ChineseTraditional, German, Indonesian,
    Thai, Vietnamese, Russian, French, Turkish, Japanese, Korean, Spanish, Portuguese,
};

enum class NetworkReachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

enum class DeviceType { Unknown, Handheld, Console, Desktop };

struct DeviceDescription {
    std::string operatingSystem = "Linux";
    std::string deviceModel = "PC";
    std::string deviceName = "moonframe";
    DeviceType deviceType = DeviceType::Desktop;
    SystemLanguage systemLanguage = SystemLanguage::English;
    NetworkReachability internetReachability = NetworkReachability::ViaLocalAreaNetwork;
    std::string identifier = "com.moonframe.client";  // the installed package's identifier
};

class Device {
public:
    [[nodiscard]] static const DeviceDescription& Info();
    static void Set(DeviceDescription info);
    static void Reset() { Set(DeviceDescription{}); }
};

[[nodiscard]] bool IsChinese(SystemLanguage language);

}  // namespace moon
