#include "telemetry/FirstRecordMsg.h"

#include <vector>

#include "common/FirstUtil.h"
#include "engine/Console.h"
#include "engine/CrashReporter.h"
#include "engine/Device.h"
#include "engine/Preferences.h"
#include "sdk/platform/PlatformUtil.h"
#include "telemetry/MsgType.h"
#include "telemetry/TelemetryConfig.h"
#include "telemetry/detail/ReporterFields.h"

namespace moon {

namespace {

// Split at every space, keeping empty pieces between doubled spaces.
std::vector<std::string> SplitAtSpaces(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto at = text.find(' '); at != std::string_view::npos; at = text.find(' ', start)) {
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    // The rest after the last space is added even when empty, so the result has at least one
    // piece.
    parts.emplace_back(text.substr(start));
    return parts;
}

}  // namespace

void FirstRecordMsg::Init() {
    if (Preferences::GetInt(NewDeviceTag, 0) <= 0) {
        IsNewDevice = true;
        Preferences::SetInt(NewDeviceTag, 1);
        Preferences::Save();
    }
    host = TelemetryConfig::CollectionHost();
    device = "android";
    Record_Url = TelemetryConfig::EndpointUrl(host, TelemetryConfig::DEFAULT_ENDPOINT);
    // Said whatever the log settings: a deployment that expects reports must see why
    // none arrive.
    if (host.empty()) {
        Console::Write(ConsoleKind::Log, "telemetry: this deployment configures no collection host "
                                         "(telemetry.collectionHost); reporting is off");
    }
    SetDeviceInfo();
    FirstUtil::SetStepLogReporter([](const std::string& stepLog) { Error(stepLog, MsgType::EnterGameLog); });
}

void FirstRecordMsg::SetRecordUrl() {
    auto region = TelemetryConfig::RegionOf(FirstUtil::DefaultLang);
    if (!region) return;
    std::string url = TelemetryConfig::EndpointUrl(region->defaultHost ? TelemetryConfig::CollectionHost() : host,
                                                   region->endpoint);
    // An empty address leaves the one already in use in place.
    if (!url.empty()) Record_Url = std::move(url);
}

void FirstRecordMsg::SetDeviceInfo() {
    const auto& info = Device::Info();
    os = info.operatingSystem;
    os_version = info.operatingSystem;
    device_name = info.deviceModel;
    auto parts = SplitAtSpaces(info.operatingSystem);
    // "iPhone OS 17.1" splits into three pieces and gives os "iOS" and os_version "17.1". With two
    // pieces or fewer, both fields keep the whole description.
    if (parts.size() > 2) {
        os = parts[0];
        if (auto at = os.find("iPhone"); at != std::string::npos) os.replace(at, 6, "iOS");
        os_version = parts[2];
    }
    Nm = info.internetReachability == NetworkReachability::ViaLocalAreaNetwork ? "WIFI" : "CarrierData";
}

void FirstRecordMsg::SetPlatformInfo() {
    if (auto info = PlatformUtil::GetDeviceInfo()) {
        did = info->deviceId.value_or("");
        device_name = info->deviceName.value_or("");
        os = info->deviceType.value_or("");
        os_version = info->osVersion.value_or("");
        Nm = info->networkName.value_or("");
        Mno = info->operatorName.value_or("");
    }
    // Runs even without a device record; did then keeps its earlier value.
    CrashReporter::Current().SetUserId(did);
    if (auto platform = PlatformUtil::GetPlatformInfo()) channel = platform->kxpid.value_or("");
}

void FirstRecordMsg::SetIosDeviceInfo(std::string_view uuid, std::string_view dName, std::string_view dType) {
    did = uuid;
    device_name = dName;
    os = dType;
    CrashReporter::Current().SetUserId(did);
}

void FirstRecordMsg::Record(int type, std::string_view recordMsg) {
    if (IsNewDevice) s_queue.Enqueue(recordMsg, type);
}

void FirstRecordMsg::Error(std::string_view recordMsg, int msgType) {
    if (!recordMsg.empty()) s_queue.Enqueue(recordMsg, msgType);
}

void FirstRecordMsg::Update() { s_queue.Update(SendAPM); }

void FirstRecordMsg::APMBack() { s_queue.Complete(); }

void FirstRecordMsg::SendAPM(const FirstRecordMsgVo& vo) {
    if (Record_Url.empty()) return;
    // Set before the post starts, since its completion may arrive on the worker thread at once and
    // must not be overwritten by a late true.
    s_queue.isSending = true;
    detail::StartApmPost<FirstRecordMsg>(AppPerMonitoring::FIRST_RECORD_MSG, vo.msgType, 0, "0", vo.msg);
    FirstUtil::WriteLog(vo.msg);
}

void FirstRecordMsg::Reset() {
    IsNewDevice = false;
    for (auto* field : {&Record_Url, &host, &device, &did, &game_version, &os, &os_version, &device_name, &Nm, &Mno,
                        &channel, &geo}) {
        field->clear();
    }
    s_queue.Clear();
}

}  // namespace moon
