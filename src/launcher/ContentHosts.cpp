#include "launcher/ContentHosts.h"

#include <chrono>

#include "common/BuildConfig.h"
#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/TextEdit.h"
#include "engine/Clock.h"

namespace moon {

namespace {

// Seconds from 1601-01-01 to 1970-01-01, both UTC.
constexpr std::int64_t SECONDS_1601_TO_1970 = 11644473600;

// Counts one backup-flagged request against the current host and switches to the other
// host once the count passes the limit.
void CountBackupRequest(int switchTo) {
    if (++FirstUtil::ErrorUrlNum > ContentHosts::FAILURES_BEFORE_SWITCH) {
        FirstUtil::ErrorUrlNum = 0;
        FirstUtil::UseUrlType = switchTo;
    }
}

// The host-switching rule shared by every address kind: which template to use.
std::string_view ChooseTemplate(std::string_view main, std::string_view backup, bool isBakHost) {
    if (FirstUtil::UseUrlType == 1) {
        if (!isBakHost || backup.empty()) return main;
        CountBackupRequest(2);
        return backup;
    }
    if (isBakHost) CountBackupRequest(1);
    return backup;
}

}  // namespace

std::string ContentHosts::TimeToken() {
    auto sinceEpoch = std::chrono::duration_cast<std::chrono::seconds>(Clock::Current().Now().time_since_epoch());
    return std::to_string(sinceEpoch.count() + SECONDS_1601_TO_1970);
}

std::string ContentHosts::Fill(std::string_view address, std::string_view token, std::string_view fileName) {
    if (address.find("{0}") != std::string_view::npos) return FormatText(address, token) + std::string(fileName);
    // A template without a place for the token still gets one, as the query after the
    // file: a static origin serves the file, and a cache sees a new address.
    return std::string(address) + std::string(fileName) + "?" + std::string(token);
}

std::string ContentHosts::BackupOf(std::string_view address) {
    return ReplaceAll(address, MAIN_HOST_LABEL, BACKUP_HOST_LABEL);
}

void ContentHosts::InitBakHost(std::string_view updateUrl) {
    if (FirstUtil::IsBakHost == 1) FirstUtil::BakHost = BackupOf(updateUrl);
}

void ContentHosts::InitLoadRootPathBakHost() {
    if (FirstUtil::IsBakHost == 1) FirstUtil::LoadRootPathBakHost = BackupOf(FirstUtil::LoadRootPath);
}

std::string ContentHosts::GetUrl(std::string_view updateUrl, std::string_view fileName, bool isBakHost) {
    return Fill(ChooseTemplate(updateUrl, FirstUtil::BakHost, isBakHost), TimeToken(), fileName);
}

std::string ContentHosts::GetUrl1(std::string_view loadRootPath, std::string_view fileName, bool isBakHost) {
    return Fill(ChooseTemplate(loadRootPath, FirstUtil::LoadRootPathBakHost, isBakHost), TimeToken(), fileName);
}

std::string ContentHosts::changePath(std::string_view loadRootPath, std::string_view fileName,
                                     std::string_view version, bool isBakHost) {
    std::string token = version.empty() ? TimeToken() : std::string(version);
    return Fill(ChooseTemplate(loadRootPath, FirstUtil::LoadRootPathBakHost, isBakHost), token, fileName);
}

std::string ContentHosts::SetCmdUpdateUrl(std::string_view updateUrl) {
    auto pair = [](std::string_view name) -> std::pair<std::string, std::string> {
        const auto* p = BuildConfig::Get().Find({"contentHosts", "alternateHost", name});
        if (!p || !p->is_array() || p->size() != 2 || !(*p)[0].is_string() || !(*p)[1].is_string()) return {};
        return {(*p)[0].get<std::string>(), (*p)[1].get<std::string>()};
    };
    auto [hostFrom, hostTo] = pair("hostLabel");
    auto [regionFrom, regionTo] = pair("regionLabel");
    if (hostFrom.empty() || updateUrl.find(hostTo) != std::string_view::npos) return std::string(updateUrl);
    return ReplaceAll(ReplaceAll(updateUrl, hostFrom, hostTo), regionFrom, regionTo);
}

}  // namespace moon
