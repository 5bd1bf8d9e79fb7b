#pragma once
// The launcher's file lists and the maps the server's check list fills. A file list is
// UTF-8 text with one line per file: key TAB checksum, optionally TAB size in kilobytes
// and TAB a language tag. Keys start with the platform folder ("Android/lua/lua_main.ab");
// checksums are CRC-32 in lower-case hexadecimal without leading zeros.
//
// Reading a list replaces its map whole with a new immutable one behind a shared_ptr,
// so a reference taken earlier keeps the entries it saw; a null pointer means the list
// was never read, which is not the same as an empty list. Sizes go to one map shared by
// all lists, where the list read last wins. Maps enumerate in the order keys first
// appeared, so a list read and written back keeps its order. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "common/OrderedTextMap.h"

namespace moon {

using FileDic = OrderedTextMap<std::string_view>;  // list key → checksum text
using SizeDic = OrderedTextMap<int>;               // list key → size in kilobytes
using FileDicPtr = std::shared_ptr<const FileDic>;

// Every field once, with its start-of-process value (see FirstUtil's list).
#define MOON_FIRST_RESOURCE_FIELDS(FIELD)                                                     \
    FIELD(FileDicPtr, _appFileDic, nullptr)    /* filelist.txt inside the application */     \
    FIELD(FileDicPtr, _sdFileDic, nullptr)     /* out filelist.txt: what was downloaded */   \
    FIELD(FileDicPtr, _serverFileDic, nullptr) /* the version being installed */             \
    FIELD(FileDicPtr, _baseFileDic, nullptr)   /* needed before the game starts */           \
    FIELD(SizeDic, _fileSizeDic, {})                                                          \
    FIELD(TextDic, UpdateUrlDic, {})           /* check list: update address by build key */ \
    FIELD(TextDic, UpdateUrlDic2, {})                                                         \
    FIELD(TextDic, ServerListDic, {})          /* check list: server-list address */          \
    FIELD(TextDic, ServerListDic2, {})                                                        \
    FIELD(TextDic, CheckDic, {})               /* check list: control value */                \
    FIELD(TextDic, SpcCheckDic, {})            /* check list: special type */                 \
    FIELD(std::string, ResourceKey, "ResourceKey") /* ApkId + "_" + PackVersion */           \
    FIELD(std::string, PackageKey, "PackageKey")   /* PackageName + "_" + PackVersion */     \
    FIELD(TextDic, ResReplaceDic, {})          /* packed name → name it is stored under */

class FirstResource {
public:
#define MOON_FIRST_RESOURCE_DECLARE(type, name, initial) static inline type name = initial;
    MOON_FIRST_RESOURCE_FIELDS(MOON_FIRST_RESOURCE_DECLARE)
#undef MOON_FIRST_RESOURCE_DECLARE

    static void Reset();

    // Replaces `dic` with the list parsed from `text`; sizes go to _fileSizeDic. Lines with
    // 2 to 4 fields and a non-empty key count, a later line overriding an earlier one; a
    // size that is not a decimal integer is 0; 2 fields leave the size map alone.
    // The new map keeps the text itself (pass it with std::move when it is no longer
    // needed, as a downloaded list is not) and refers into it.
    static void _ReadFileList(FileDicPtr& dic, std::string text);
    // _ReadFileList into the packed, downloaded, server and base list, each logged with
    // its entry count.
    static void InitAppFileList(std::string text);
    static void InitSdFileList(std::string text);
    static void InitServerFileList(std::string text);
    static void InitBaseFileDic(std::string text);

    [[nodiscard]] static const FileDicPtr& AppFileDic() { return _appFileDic; }
    [[nodiscard]] static const FileDicPtr& SdFileDic() { return _sdFileDic; }
    [[nodiscard]] static const FileDicPtr& ServerFileDic() { return _serverFileDic; }
    [[nodiscard]] static const FileDicPtr& BaseFileDic() { return _baseFileDic; }
    [[nodiscard]] static const SizeDic& FileSizeDic() { return _fileSizeDic; }

    // The downloaded list exists and holds `path`.
    [[nodiscard]] static bool ContainSd(std::string_view path);
    // The listed size in kilobytes, 0 when the key has none.
    [[nodiscard]] static int GetFileSize(std::string_view key);

    // The list as the system writes it: "{key}\t{checksum}\t{size}\n" per entry in the
    // map's order, the size from _fileSizeDic (0 when absent).
    [[nodiscard]] static std::string WriteFileList(const FileDic& dic);
    // The same with the sizes taken from `sizes` (tools that write lists of their own).
    [[nodiscard]] static std::string WriteFileList(const FileDic& dic, const SizeDic& sizes);

    // The key file: lines of exactly two tab-separated fields with a non-empty first go
    // into ResReplaceDic (first → second); other lines are ignored.
    static void ReadKeyFile(std::string_view text);
    // Priority.txt: a non-empty text becomes FirstUtil::PriorityList, one entry per line.
    static void ReadPriorityList(std::string_view text);
};

}  // namespace moon
