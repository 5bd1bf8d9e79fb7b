#pragma once
// The content hosts as the launcher and the asset manager address them: address
// templates filled with a token, the backup host derived from the main one, and the
// process-wide switch between the two (FirstUtil::UseUrlType and ErrorUrlNum), which
// every backup-flagged request of either moves. Main thread only.
//
// An address template is a URL prefix that may hold "{0}" for a token; the file name
// is appended after the token is filled in. A template without "{0}" (the usual form
// for a static origin) gets the token as the query after the file name instead.

#include <string>
#include <string_view>

namespace moon {

class ContentHosts {
public:
    // What every "cdnres" of a main address becomes on the backup host.
    static constexpr std::string_view MAIN_HOST_LABEL = "cdnres";
    static constexpr std::string_view BACKUP_HOST_LABEL = "cdnres-bak";
    // Backup-flagged requests counted against one host before the switch to the other.
    static constexpr int FAILURES_BEFORE_SWITCH = 2;

    // The current time in whole seconds since 1601-01-01 UTC (the engine clock), which
    // keeps caches from answering a control file: it changes once a second.
    [[nodiscard]] static std::string TimeToken();
    // `address` with "{0}" filled by `token`, then `fileName`; without "{0}":
    // `address` + `fileName` + "?" + `token`.
    [[nodiscard]] static std::string Fill(std::string_view address, std::string_view token, std::string_view fileName);
    // Every "cdnres" replaced by "cdnres-bak".
    [[nodiscard]] static std::string BackupOf(std::string_view address);

    // FirstUtil::BakHost from the update address, when backup hosts are used.
    static void InitBakHost(std::string_view updateUrl);
    // FirstUtil::LoadRootPathBakHost from FirstUtil::LoadRootPath, when backup hosts are used.
    static void InitLoadRootPathBakHost();

    // A control file on the update host (time token), moving the host switch for
    // backup-flagged requests.
    [[nodiscard]] static std::string GetUrl(std::string_view updateUrl, std::string_view fileName, bool isBakHost);
    // The same on the resource root of the version being installed.
    [[nodiscard]] static std::string GetUrl1(std::string_view loadRootPath, std::string_view fileName, bool isBakHost);
    // A resource file on the resource root; the token is `version` (a checksum) when
    // given, else the time token.
    [[nodiscard]] static std::string changePath(std::string_view loadRootPath, std::string_view fileName,
                                                std::string_view version, bool isBakHost);

    // The update address moved to the alternate content host by the two substitution
    // pairs of the build configuration; unchanged when it already names that host or
    // when no pairs are configured.
    [[nodiscard]] static std::string SetCmdUpdateUrl(std::string_view updateUrl);
};

}  // namespace moon
