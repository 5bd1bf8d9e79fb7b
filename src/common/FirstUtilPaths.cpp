// FirstUtil: the out dir, the package roots and the address of a packed or downloaded
// file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/BuildConfig.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/Log.h"
#include "common/detail/TextScan.h"
#include "engine/Package.h"
#include "engine/Paths.h"

namespace moon {

namespace {

// Both directory names end in a slash because callers append the file name directly.
constexpr std::string_view OUT_DIR_NAME = "out/";
constexpr std::string_view OUT_TMP_DIR_NAME = "out_tmp/";
constexpr std::string_view FILE_URL_PREFIX = "file:///";
constexpr std::string_view BUNDLE_EXTENSION = ".ab";

// Compares whole segments, split at either slash: "a/../b" and "a\..\b" are caught, while "a..b"
// is an ordinary name.
bool HasParentSegment(std::string_view path) {
    bool parent = false;
    detail::ForEachField<'/', '\\'>(path, [&](std::string_view segment) { parent = parent || segment == ".."; });
    return parent;
}

// True, with an error line, when a name from content would lead out of the out dir.
bool RefusedAsClimbing(std::string_view name, std::string_view operation) {
    if (Paths::StaysInside(name)) return false;
    Log::Error(FormatText("{0}: \"{1}\" climbs out of the out dir; answering the packed address", operation, name));
    return true;
}

// The error_code overload keeps a failed lookup from throwing; such a path simply counts as no
// file. A directory also answers false.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The name under which a packed file is really stored.
std::string Redirected(std::string_view name) {
    return std::string(FirstResource::ResReplaceDic.Find(name).value_or(name));
}

// Both roots, remade when the application data path or the platform folder changes.
struct PackageRoots {
    // The first two fields are the inputs the roots were built from and serve only to detect a
    // change; the last two are the results.
    std::string applicationDataPath;
    std::string platform;
    std::string packageRoot;
    std::string platformRoot;
};

// Rebuilds when nothing has been built yet or when either input differs from the stored one. The
// returned reference is to the single static object, so a later call can change what it shows; the
// public accessors copy the string out.
const PackageRoots& Roots() {
    static PackageRoots roots;
    std::string applicationDataPath = Paths::ApplicationDataPath();
    const std::string& platform = BuildConfig::Get().platform;
    if (roots.packageRoot.empty() || roots.applicationDataPath != applicationDataPath || roots.platform != platform) {
        roots.packageRoot = Package::RootUrl(applicationDataPath);
        roots.platformRoot = roots.packageRoot + platform + "/";
        // Moved only now, since RootUrl above still needed the value.
        roots.applicationDataPath = std::move(applicationDataPath);
        roots.platform = platform;
    }
    return roots;
}

// Closes the file on the early returns of WriteAllBytes, where the result of fclose no longer
// matters.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string FirstUtil::OutDir() { return Paths::PersistentDataPath() + std::string(OUT_DIR_NAME); }

std::string FirstUtil::OutTmpPath() { return Paths::PersistentDataPath() + std::string(OUT_TMP_DIR_NAME); }

std::string FirstUtil::StreamingAssetsPath() { return Roots().platformRoot; }

std::string FirstUtil::GetStreamingAssetsPathNoTarget() { return Roots().packageRoot; }

std::string FirstUtil::GetFixPath(std::string_view path) { return std::string(FILE_URL_PREFIX) + std::string(path); }

// A directory that already exists is not an error, so calling this repeatedly is fine.
std::expected<void, std::string> FirstUtil::CreateDirectory(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return std::unexpected("cannot create the directory " + path + ": " + ec.message());
    return {};
}

std::expected<void, std::string> FirstUtil::CreateFileDirectory(const std::string& path) {
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, which leaves nothing to create and counts as success.
    if (directory.empty()) return {};
    return CreateDirectory(directory.string());
}

// Replaces the whole content of an existing file. The parent directory must already exist (see
// CreateFileDirectory), because fopen does not make it. Each failure is logged with its reason and
// answered with false; a partly written file is not removed.
bool FirstUtil::WriteAllBytes(const std::string& path, std::span<const std::uint8_t> buff) {
    auto fail = [&](std::string_view reason) {
        Log::Exception(Log::ExceptionRecord{"IOException", FormatText("WriteAllBytes {0}: {1}", path, reason), {}});
        return false;
    };
    if (HasParentSegment(path)) return fail("a \"..\" segment leads out of the directories the client owns");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return fail(std::strerror(errno));
    // An empty buffer skips fwrite and still succeeds, leaving a file of zero length.
    if (!buff.empty() && std::fwrite(buff.data(), 1, buff.size(), file.get()) != buff.size()) {
        return fail(std::strerror(errno));
    }
    // Closing flushes the buffered bytes, so a full disk may show up only here. release() gives up
    // ownership first; otherwise the deleter would close the same file a second time.
    if (std::fclose(file.release()) != 0) return fail(std::strerror(errno));
    WriteLog("WriteBuff: {0} ok!", path);
    return true;
}

// A file in the out dir takes precedence over the packed one, and isLocal tells the caller which
// was chosen: true means packed. The packed address is returned without checking that the file
// exists.
std::string FirstUtil::GetPathNoTarget(std::string_view name, bool& isLocal) {
    if (!RefusedAsClimbing(name, "GetPathNoTarget")) {
        std::string outPath = OutDir() + std::string(name);
        if (IsFile(outPath)) {
            isLocal = false;
            return GetFixPath(outPath);
        }
    }
    isLocal = true;
    return GetStreamingAssetsPathNoTarget(name);
}

std::string FirstUtil::GetStreamingAssetsPathNoTarget(std::string_view name) {
    return GetStreamingAssetsPathNoTarget() + Redirected(name);
}

// For platform "p" and name "ui/main" the key is "p/ui/main.ab". The downloaded copy is used only
// if ContainSd knows that key and the file is really on disk, so a deleted download falls back to
// the package. The packed name is redirected without the platform, which StreamingAssetsPath
// already contains.
std::string FirstUtil::GetPath(std::string_view name, bool& isLocal) {
    std::string fileName = std::string(name) + std::string(BUNDLE_EXTENSION);
    if (!RefusedAsClimbing(name, "GetPath")) {
        std::string key = platform + "/" + fileName;
        if (FirstResource::ContainSd(key)) {
            std::string outPath = OutDir() + key;
            if (IsFile(outPath)) {
                isLocal = false;
                return GetFixPath(outPath);
            }
        }
    }
    isLocal = true;
    return StreamingAssetsPath() + Redirected(fileName);
}

// Looks in the out dir only; a file that exists just in the package answers false, as does a
// climbing name.
bool FirstUtil::isFileExists(std::string_view name) {
    return !RefusedAsClimbing(name, "isFileExists") && IsFile(OutDir() + std::string(name));
}

std::string FirstUtil::GetStreamingAssetsPathNoTargetReplace(std::string_view name) {
    return GetStreamingAssetsPathNoTarget(name);
}

// Unlike the NoTarget form, this resolves the redirected name below the platform folder.
std::string FirstUtil::GetStreamingAssetsPathTargetReplace(std::string_view name) {
    return StreamingAssetsPath() + Redirected(name);
}

}  // namespace moon
