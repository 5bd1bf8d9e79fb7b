#include "telemetry/FirstRecordMsg.h"

#include "TelemetryTest.h"
#include "engine/DesktopCrashReporter.h"
#include "engine/NativeBridge.h"
#include "sdk/core/KXSDKApi.h"
#include "sdk/platform/KXSDKClient.h"
#include "telemetry/MsgType.h"
#include "telemetry/RecordType.h"

namespace moon {
namespace {

using FirstRecordMsgTest = test::TelemetryTest;

// The collection host as a deployment sets it; the compiled-in configuration names none.
constexpr const char* DEPLOYMENT_HOST = R"({"telemetry": {"collectionHost": "apm.moonframe.example"}})";

TEST_F(FirstRecordMsgTest, OnlyTheFirstStartOnADeviceIsNew) {
    FirstRecordMsg::Init();
    EXPECT_TRUE(FirstRecordMsg::IsNewDevice);
    FirstRecordMsg::Record(MsgType::EnterGameLog, "first start");
    EXPECT_EQ(FirstRecordMsg::queuedCount(), 1u);

    // The next start of the process on the same device.
    FirstRecordMsg::Reset();
    Preferences::Reload();
    // Reset cleared the reporter's own state, so this Init can tell the device is known only from
    // what the first start stored in the preferences.
    FirstRecordMsg::Init();
    EXPECT_FALSE(FirstRecordMsg::IsNewDevice);
    EXPECT_EQ(Preferences::GetInt(FirstRecordMsg::NewDeviceTag), 1);
    // Record is ignored because IsNewDevice is false, and Error ignores an empty text, so the
    // queue stays at 0 after both calls.
    FirstRecordMsg::Record(MsgType::EnterGameLog, "second start");
    FirstRecordMsg::Error("", MsgType::UpdateFail);
    EXPECT_EQ(FirstRecordMsg::queuedCount(), 0u);
    // Error does not depend on IsNewDevice, so it still queues on a known device.
    FirstRecordMsg::Error("update failed", MsgType::UpdateFail);
    FirstRecordMsg::Error("update failed", MsgType::UpdateFail);  // the launcher phase keeps repeats
    EXPECT_EQ(FirstRecordMsg::queuedCount(), 2u);
}

TEST_F(FirstRecordMsgTest, WithoutAConfiguredCollectionHostNothingIsReported) {
    FirstRecordMsg::Init();
    EXPECT_EQ(FirstRecordMsg::host, "");
    EXPECT_EQ(FirstRecordMsg::Record_Url, "");
    EXPECT_EQ(Lines(ConsoleKind::Log, "reporting is off").size(), 1u);
    FirstUtil::DefaultLang = "jp";  // a region on the default host
    FirstRecordMsg::SetRecordUrl();
    EXPECT_EQ(FirstRecordMsg::Record_Url, "");
    RecordMsg::Init();
    FirstRecordMsg::Error("update failed", MsgType::UpdateFail);
    RecordMsg::Error(RecordType::DownNetResFail, "fetch failed");
    for (int frame = 0; frame < 20; ++frame) {
        FirstRecordMsg::Update();
        RecordMsg::Update();
    }
    AppPerMonitoring::WaitForPosts();
    EXPECT_EQ(FirstRecordMsg::postsCompleted(), 0u);
    EXPECT_EQ(RecordMsg::postsCompleted(), 0u);
    EXPECT_TRUE(collector.posts().empty());
}

TEST_F(FirstRecordMsgTest, InitTakesTheConfiguredEndpointAndDescribesTheDevice) {
    OverrideConfig(DEPLOYMENT_HOST);
    struct Case {
        std::string operatingSystem;
        NetworkReachability network;
        std::string os, osVersion, nm;
    } cases[] = {
        {"Android OS 10 / API-29 (QKQ1.190910.002)", NetworkReachability::ViaLocalAreaNetwork, "Android", "10", "WIFI"},
        {"iPhone OS 17.1", NetworkReachability::ViaCarrierDataNetwork, "iOS", "17.1", "CarrierData"},
        {"Windows 11", NetworkReachability::NotReachable, "Windows 11", "Windows 11", "CarrierData"},
        {"Linux", NetworkReachability::ViaLocalAreaNetwork, "Linux", "Linux", "WIFI"},
    };
    for (auto& c : cases) {
        Device::Set({.operatingSystem = c.operatingSystem, .deviceModel = "Pixel 7", .internetReachability = c.network});
        FirstRecordMsg::Init();
        EXPECT_EQ(FirstRecordMsg::os, c.os) << c.operatingSystem;
        EXPECT_EQ(FirstRecordMsg::os_version, c.osVersion) << c.operatingSystem;
        EXPECT_EQ(FirstRecordMsg::Nm, c.nm) << c.operatingSystem;
        EXPECT_EQ(FirstRecordMsg::device_name, "Pixel 7") << c.operatingSystem;
    }
    EXPECT_EQ(FirstRecordMsg::device, "android");
    EXPECT_EQ(FirstRecordMsg::host, "apm.moonframe.example");
    EXPECT_EQ(FirstRecordMsg::Record_Url, "https://apm.moonframe.example/api/apm/5d0c8e2f71a94b36e");
}

TEST_F(FirstRecordMsgTest, TheRegionalEndpointFollowsTheDefaultLanguage) {
    OverrideConfig(DEPLOYMENT_HOST);
    FirstRecordMsg::Init();
    const std::string defaultUrl = FirstRecordMsg::Record_Url;
    FirstRecordMsg::host = "regional.moonframe.example";  // tells the reporter's host from the default one
    struct Case {
        const char* lang;
        std::string url;
    } cases[] = {
        {"tw", "https://regional.moonframe.example/api/apm/a1f3c5e7092b4d6f8"},
        {"kr", "https://regional.moonframe.example/api/apm/b2e4d6f8193c5e7a0"},
        {"th", "https://regional.moonframe.example/api/apm/c3d5e7f92a4b6c8d1"},
        {"jp", "https://apm.moonframe.example/api/apm/d4c6e8fa3b5c7d9e2"},
        {"eu", "https://regional.moonframe.example/api/apm/e5b7d9fb4c6d8eaf3"},
        {"us", "https://regional.moonframe.example/api/apm/f6a8cafc5d7e9fb04"},
        {"usfr", "https://regional.moonframe.example/api/apm/f6a8cafc5d7e9fb04"},
        {"cn", defaultUrl},
        {"", defaultUrl},
    };
    for (auto& c : cases) {
        FirstRecordMsg::Record_Url = defaultUrl;
        FirstUtil::DefaultLang = c.lang;
        FirstRecordMsg::SetRecordUrl();
        EXPECT_EQ(FirstRecordMsg::Record_Url, c.url) << c.lang;
    }
}

TEST_F(FirstRecordMsgTest, WithoutAValidEndpointReportsAreDroppedOneAFrame) {
    OverrideConfig(R"({"telemetry": {"collectionHost": "apm.moonframe.example",
                                     "endpointIds": {"default": "5D0C8E2F71A94B36E"}}})");
    FirstRecordMsg::Init();
    EXPECT_EQ(FirstRecordMsg::Record_Url, "");
    EXPECT_TRUE(HasLine(ConsoleKind::Error, "endpoint id 'default' is not 17 lower-case hex digits"));
    for (auto text : {"a", "b", "c"}) FirstRecordMsg::Error(text, MsgType::CrcError);
    for (std::size_t left : {2u, 1u, 0u}) {
        FirstRecordMsg::Update();
        EXPECT_EQ(FirstRecordMsg::queuedCount(), left);
        EXPECT_FALSE(FirstRecordMsg::isSending());
    }
    AppPerMonitoring::WaitForPosts();
    EXPECT_EQ(FirstRecordMsg::postsCompleted(), 0u);
    EXPECT_TRUE(collector.posts().empty());
}

TEST_F(FirstRecordMsgTest, TheStepLogIsReportedAsEnterGameLogOnceTheReporterStarted) {
    FirstRecordMsg::Init();
    // Set after Init, which would otherwise overwrite it with the default endpoint.
    FirstRecordMsg::Record_Url = collector.Url(DEFAULT_ID);
    FirstUtil::AddStepLog("1,InitWorker");
    FirstUtil::AddStepLog("2,InitCheck:0");
    FirstUtil::SendStepLogList();
    ASSERT_TRUE(StepUntil([] { return FirstRecordMsg::postsCompleted() == 1; }));
    auto bodies = collector.bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(CodeOf(bodies[0]), "1006");
    // Each step is followed by "===0" and a line break, and a last entry with an empty text closes
    // the message.
    EXPECT_EQ(CodeMsgOf(bodies[0]), "1,InitWorker===0\n2,InitCheck:0===0\n===0\n");
}

TEST_F(FirstRecordMsgTest, TheStartedSdkDescribesTheDeviceAndTheChannel) {
    // The configured class has to match the simulator's className, since the client looks it up by
    // this name.
    OverrideConfig(R"({"sdk": {"nativeClass": "com.moonframe.sdk.Entry"}})");
    auto bridge = NativeBridge::CreateSimulator(R"({
        "className": "com.moonframe.sdk.Entry",
        "deviceInfo": {"deviceId": "did-42", "deviceName": "Galaxy S23", "deviceType": "Android",
                       "osVersion": "14", "networkName": "5G", "operatorName": "中国联通"},
        "platformInfo": {"kxgid": "1001", "kxpid": "2001"}
    })");
    ASSERT_TRUE(bridge) << bridge.error();
    NativeBridge::Install(std::move(*bridge));
    KXSDKApi<KXSDKClient>::Reset();  // the client looks the class up when it is made
    FirstRecordMsg::Init();
    FirstRecordMsg::SetPlatformInfo();
    // The bridge and the client made with it are removed before the checks, so later tests do not
    // meet this simulator. The values checked below were already copied into the reporter.
    NativeBridge::Install(nullptr);
    KXSDKApi<KXSDKClient>::Reset();

    EXPECT_EQ(FirstRecordMsg::did, "did-42");
    EXPECT_EQ(FirstRecordMsg::device_name, "Galaxy S23");
    EXPECT_EQ(FirstRecordMsg::os, "Android");
    EXPECT_EQ(FirstRecordMsg::os_version, "14");
    // The SDK's network name replaces the "WIFI" or "CarrierData" that Init had set.
    EXPECT_EQ(FirstRecordMsg::Nm, "5G");
    EXPECT_EQ(FirstRecordMsg::Mno, "中国联通");
    // The channel is taken from kxpid, 2001, and not from kxgid, 1001.
    EXPECT_EQ(FirstRecordMsg::channel, "2001");
    // The device id also becomes the crash reporter's user, which is written as an event to a file
    // in the test's directory.
    auto reports = dir.Read(std::string(DesktopCrashReporter::FILE_NAME));
    EXPECT_NE(reports.find(R"("event":"user","userId":"did-42")"), std::string::npos) << reports;
}

TEST_F(FirstRecordMsgTest, TheIosHostNamesTheDeviceAndTheCrashReportUser) {
    FirstRecordMsg::SetIosDeviceInfo("8F2C-11", "Jo's iPhone", "iPhone15,2");
    EXPECT_EQ(FirstRecordMsg::did, "8F2C-11");
    EXPECT_EQ(FirstRecordMsg::device_name, "Jo's iPhone");
    // The third argument goes to os as it is, so the field holds a model code here and not the
    // "iOS" that Init derives.
    EXPECT_EQ(FirstRecordMsg::os, "iPhone15,2");
    auto reports = dir.Read(std::string(DesktopCrashReporter::FILE_NAME));
    EXPECT_NE(reports.find(R"("event":"user","userId":"8F2C-11")"), std::string::npos) << reports;
}

}  // namespace
}  // namespace moon
