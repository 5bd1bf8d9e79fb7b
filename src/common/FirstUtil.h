#pragma once
// The launcher's process-wide settings and small utilities: where content lives (the
// out dir, the package roots, the address of a packed or downloaded file), the
// language choice, the scrambling of packed files, reading and applying the packed and
// downloaded settings texts, the review window, CRC-32, the orderly exit, the step log
// and the launcher's console log. Everything is static; the launcher fills the
// settings while it runs and the hand-over copies what the game needs into GameDefine
// and Global. Main thread only, no locks.
//
// Settings without a value of their own start as empty strings: empty means "not set".
// Reset() puts every field back to its start-of-process value, for tests and tools that
// run the launcher more than once in a process.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/FormatText.h"
#include "common/ReleaseService.h"
#include "engine/Texture2D.h"

namespace moon {

// Every setting once: type, name, start-of-process value. The list declares the fields
// and lets Reset() restore them without a second copy of the defaults.
#define MOON_FIRST_UTIL_SETTINGS(FIELD)                                                      \
    FIELD(std::string, SDKName, "")       /* distribution channel; names server files */    \
    FIELD(std::string, ApkId, "")         /* build id, gameDefine.txt "id" */               \
    FIELD(std::string, PackageName, "")   /* installed package's identifier */             \
    FIELD(std::string, ApkUrl, "")        /* page offering a newer package */               \
    FIELD(std::string, platform, "")      /* platform folder once gameDefine names one */   \
    FIELD(std::string, newVersion, "")    /* server version being installed */              \
    FIELD(bool, IsShowLog, true)          /* launcher log lines are printed */              \
    FIELD(std::string, UpdateUrl, "")     /* update address chosen by the check */          \
    FIELD(std::string, LoadRootPath, "")  /* resource root of the version installed */      \
    FIELD(std::string, CheckCtr, "")      /* check-list control value; "1": no update */    \
    FIELD(std::string, mixCodePre, "")                                                       \
    FIELD(std::string, CtrPara1, "")                                                         \
    FIELD(std::string, CtrPara2, "")                                                         \
    FIELD(int, noCheck, 0)                           /* 1: the check list is ignored */      \
    FIELD(std::vector<std::string>, PriorityList, {}) /* background download order */        \
    FIELD(std::string, CurrLang, "en")               /* interface language code */           \
    FIELD(bool, IsMutLang, false)                    /* multi-language build */              \
    FIELD(std::string, Langs, "")                    /* "code,...;code,..." */                \
    FIELD(std::string, DefaultLang, "cn")            /* region code of the build */          \
    FIELD(bool, isGreater13_4, false)                /* iOS 13.4 or later */                  \
    FIELD(int, IsBakHost, 1)                         /* 1: backup hosts are used */           \
    FIELD(std::string, BakHost, "")                                                          \
    FIELD(std::string, LoadRootPathBakHost, "")                                              \
    FIELD(std::string, TempGrayUpdateServerListUrl, "")                                      \
    FIELD(bool, IsDemo, false)                                                               \
    FIELD(bool, IsPCQQ, false)                                                               \
    FIELD(std::string, apmHost, "")                                                          \
    FIELD(std::string, apmDnsIp, "")                                                         \
    FIELD(int, KXInitState, 0)                       /* 1 started, -1 failed */               \
    FIELD(std::string, IosParam, "")                 /* iOS start parameter, "|" fields */    \
    FIELD(int, UseUrlType, 1)                        /* 1 main host, 2 backup host */         \
    FIELD(int, ErrorUrlNum, 0)                                                               \
    FIELD(std::string, PGTarget, "IOS")                                                      \
    FIELD(int, UseIn, 0)                             /* 1: alternate content host */          \
    FIELD(int, PackType, 0)                          /* 1: small package */                   \
    FIELD(std::vector<std::string>, stepLogList, {})                                         \
    FIELD(int, XorKey, 0)                            /* > 0: packed files are scrambled */   \
    FIELD(std::string, XorKeyStr, "0")                                                       \
    FIELD(std::string, KeyDicStr, "")                /* key file name; empty: key.txt */      \
    FIELD(std::string, PackVersion, "")              /* version packed with the app */        \
    FIELD(std::string, OutVersion, "")               /* version of the downloaded files */    \
    FIELD(std::string, updateUrlTemplate, "")        /* gameDefine.txt "update_url" */        \
    FIELD(std::string, devUpdateUrl, "")             /* update address in review */           \
    FIELD(std::string, buildDateTime, "")            /* build time, starts the review window */ \
    FIELD(std::shared_ptr<const Texture2D>, BgLoading, nullptr) /* the loading background */

class FirstUtil {
public:
#define MOON_FIRST_UTIL_DECLARE(type, name, initial) static inline type name = initial;
    MOON_FIRST_UTIL_SETTINGS(MOON_FIRST_UTIL_DECLARE)
#undef MOON_FIRST_UTIL_DECLARE

    // Preference keys.
    static constexpr std::string_view LangKey = "LangKey";
    static constexpr std::string_view SelectServerKey = "SelectServerKey";
    static constexpr std::string_view UseInTag = "UseInTag";

    // The two build ids ("id" in gameDefine.txt) that select a flavour.
    static constexpr std::string_view DEMO_APK_ID = "Varozav_ove_za_Rar_Ovid";
    static constexpr std::string_view PCQQ_APK_ID = "PCQQ_vmok_cn_rel";

    // Every field back to its start-of-process value; the release service and the
    // step-log reporter are dropped.
    static void Reset();

    // ---- Texts (the launcher's line reader) --------------------------------------------

    // The non-empty lines of `txt`, split at every carriage return and line feed.
    [[nodiscard]] static std::vector<std::string> ReadAllLines(std::string_view txt);

    struct KeyValue {
        std::string key;
        std::string value;
    };
    // The key=value lines of `txt` in order: each line cut at every "=", key and value the
    // first two fields with surrounding white space removed, further fields dropped
    // (a value cannot hold "="), lines with one field skipped, no comments. Later lines
    // are meant to override earlier ones.
    [[nodiscard]] static std::vector<KeyValue> ReadKeyValues(std::string_view txt);

    // ---- Settings texts -----------------------------------------------------------------

    // The packed version.txt ("version"), the launcher keys of the packed gameDefine.txt
    // and ConstDefine.txt ("packType"), then the review address. Missing files are empty
    // texts and leave every key at its value.
    static void ApplyPackedSettings(std::string_view versionTxt, std::string_view gameDefineTxt,
                                    std::string_view constDefineTxt);
    // The out version.txt ("version" into OutVersion), the out gameDefine.txt keys
    // "update_url", "isShowLog" and "nocheck", then the review address again.
    static void ApplyOutSettings(std::string_view outVersionTxt, std::string_view outGameDefineTxt);

    // The review window: buildDateTime is a local date and time at most 5.0 days before
    // the engine clock's now.
    [[nodiscard]] static bool IsInShenHeStatus();
    // No-update mode: CheckCtr is "1".
    [[nodiscard]] static bool Kong();

    // ---- Language -----------------------------------------------------------------------

    // Multi-language builds: the stored language (CheckLang), or else SetLang() from the
    // device, stored under LangKey and saved.
    static void InitLanguage();
    // CurrLang from DefaultLang and the device's system language.
    static void SetLang();
    // CurrLang = `lang` when it is a language the builds carry, else "en".
    static void CheckLang(std::string_view lang);
    [[nodiscard]] static std::string GetFirstLangPath();
    // The current language is the one packed with the application (the last of Langs).
    [[nodiscard]] static bool IsPackLang();
    [[nodiscard]] static bool IsUseHttps();
    // isGreater13_4 from the device's operating-system text.
    static void CheckiOSVersion();

    // ---- Paths --------------------------------------------------------------------------

    // The download directory, persistent data path + "out/".
    [[nodiscard]] static std::string OutDir();
    // The staging directory, persistent data path + "out_tmp/".
    [[nodiscard]] static std::string OutTmpPath();
    // The platform root: package root + platform folder + "/".
    [[nodiscard]] static std::string StreamingAssetsPath();
    // The package root: "jar:file://" + application data path + "!/assets/".
    [[nodiscard]] static std::string GetStreamingAssetsPathNoTarget();
    // "file:///" + path.
    [[nodiscard]] static std::string GetFixPath(std::string_view path);

    // Creates `path` and any missing parents.
    [[nodiscard]] static std::expected<void, std::string> CreateDirectory(const std::string& path);
    // Creates the directory part of a file path.
    [[nodiscard]] static std::expected<void, std::string> CreateFileDirectory(const std::string& path);
    // Writes the file whole and logs "WriteBuff: {0} ok!". A failure (a path with a ".."
    // segment included) is logged as an exception and swallowed; the result tells
    // whether the file was written.
    static bool WriteAllBytes(const std::string& path, std::span<const std::uint8_t> buff);

    // Names below come from content. A name that climbs out (a ".." segment, an absolute
    // path) is never looked up in the out dir: it counts as not downloaded, with an error
    // line.

    // A plain file: its file URL when the out dir holds it (not local), else the package
    // root + the redirected name (local).
    [[nodiscard]] static std::string GetPathNoTarget(std::string_view name, bool& isLocal);
    // The package root + the redirected name.
    [[nodiscard]] static std::string GetStreamingAssetsPathNoTarget(std::string_view name);
    // A launcher bundle: the out file "<platform>/<name>.ab" when the downloaded list has
    // the key and the file is on disk (not local), else the platform root + the
    // redirected name + ".ab" (local).
    [[nodiscard]] static std::string GetPath(std::string_view name, bool& isLocal);
    // Whether the out dir holds `name`.
    [[nodiscard]] static bool isFileExists(std::string_view name);
    [[nodiscard]] static std::string GetStreamingAssetsPathNoTargetReplace(std::string_view name);
    // The platform root + the redirected name.
    [[nodiscard]] static std::string GetStreamingAssetsPathTargetReplace(std::string_view name);

    // ---- Scrambling of packed files -----------------------------------------------------

    // Scrambles or unscrambles `data` in place (its own inverse). A key text shorter than
    // 4 characters is one decimal byte a: even positions take a, odd ones a + 1 (1 after
    // 255); a longer one is ParseXorKey's bytes, repeated. A bad key leaves the data as
    // it was.
    [[nodiscard]] static std::expected<void, std::string> SimpleXor(std::span<std::uint8_t> data,
                                                                    std::string_view xorKeyStr);
    // The key text cut into groups of three characters (the last may be shorter), each a
    // decimal byte: "012255007" gives 12, 255, 7.
    [[nodiscard]] static std::expected<std::vector<std::uint8_t>, std::string> ParseXorKey(std::string_view xorKeyStr);
    // Every byte of the text XORed with 1. Bytes that stop being valid UTF-8 are kept as
    // they are, so the operation stays its own inverse.
    [[nodiscard]] static std::string SimpleStringXor(std::string_view text);

    // ---- CRC-32 (reflected EDB88320, as zlib and PNG) --------------------------------------

    [[nodiscard]] static std::array<std::uint32_t, 256> MakeCRC32Table();
    static inline const std::array<std::uint32_t, 256> CRC32Table = MakeCRC32Table();
    // The byte-at-a-time definition over CRC32Table: the reference the fast path is held to.
    [[nodiscard]] static std::uint32_t CRC32Reference(std::span<const std::uint8_t> bytes);
    [[nodiscard]] static std::uint32_t CRC32(std::span<const std::uint8_t> bytes);
    // CRC-32 of the text's bytes in lower-case hexadecimal without leading zeros.
    [[nodiscard]] static std::string Crc32(std::string_view c);
    // A checksum as the file lists print it.
    [[nodiscard]] static std::string CrcText(std::uint32_t crc);

    // ---- Exit ---------------------------------------------------------------------------

    // The platform SDK's release, asked before the process ends; none: exit at once.
    static void SetReleaseService(std::shared_ptr<ReleaseService> service);
    // Releases the SDK, then ExitApp(isRemoveOut) whatever the release answers.
    static void ReleaseAndExit(bool isRemoveOut);
    // Deletes the out dir with everything in it when asked and it exists, then ends the
    // process through Application::Quit(0).
    static void ExitApp(bool isRemoveOut);

    // ---- Step log -----------------------------------------------------------------------

    // Appends `log` + "===" + the real time since start-up in seconds to stepLogList
    // ("111,InitFileDic===3.254").
    static void AddStepLog(std::string_view log);
    // The whole step log as one text (every entry and a closing "===" with the time
    // now, each on its own line) to the console, to the launcher-phase reporter and to
    // the crash-report service as the handled exception "EnterGameLog". The list is
    // kept.
    static void SendStepLogList();
    // What queues the step log with the launcher-phase reporter; the reporter installs
    // it when it starts. Without one the step log still reaches the console and the
    // crash-report service, and a console warning says it was not reported.
    using StepLogReporter = std::function<void(const std::string& stepLog)>;
    static void SetStepLogReporter(StepLogReporter reporter);

    // ---- Log ----------------------------------------------------------------------------

    // A console information line while IsShowLog is on; "{0}"… are filled when there are
    // arguments. Never a file: the log files belong to the game phase.
    static void WriteLog(std::string_view msg, std::span<const std::string> args = {});
    template <TextArgument... Args>
        requires(sizeof...(Args) > 0)
    static void WriteLog(std::string_view msg, const Args&... args) {
        if (!IsShowLog) return;
        const std::string texts[] = {ToText(args)...};
        WriteLog(msg, std::span<const std::string>(texts));
    }

private:
    static inline std::shared_ptr<ReleaseService> s_releaseService;
    static inline StepLogReporter s_stepLogReporter;
};

}  // namespace moon
