#include "launcher/OutDirFiles.h"

#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/Log.h"
#include "engine/Paths.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/MsgType.h"

namespace moon {

namespace fs = std::filesystem;

namespace {

std::string_view AsChars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The log gets the bare reason; the reporter gets the text the caller may have built around it.
void ReportException(std::string_view message, std::string_view report, int type) {
    Log::Exception(Log::ExceptionRecord{"IOException", std::string(message), {}});
    FirstRecordMsg::Error(report, type);
}

// Deletes the file, or the directory with everything in it, when it exists.
void RemoveExisting(const std::string& path, bool withContents) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    if (withContents) {
        fs::remove_all(path, ec);
    } else {
        // Deletes a file or an empty directory; a directory with contents is an error here and
        // gets reported.
        fs::remove(path, ec);
    }
    if (ec) {
        std::string message = "cannot delete " + path + ": " + ec.message();
        ReportException(message, message, MsgType::HandleFileException);
    }
}

}  // namespace

std::optional<std::string> OutDirFiles::WriteUnder(const std::string& root, std::string_view path,
                                                   std::string_view bytes) {
    if (!Paths::StaysInside(path)) return "the path leads out of " + root;
    fs::path full = fs::path(root) / path;
    std::error_code ec;
    fs::create_directories(full.parent_path(), ec);
    if (ec) return "cannot create " + full.parent_path().string() + ": " + ec.message();
    std::FILE* file = std::fopen(full.c_str(), "wb");
    if (!file) return "cannot write " + full.string() + ": " + std::strerror(errno);
    // An empty file is ordinary content; its view may hold no pointer at all, which
    // fwrite must not be given.
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) return std::nullopt;
    // The disk-full alert looks for these words.
    if (error == ENOSPC) return "Disk full: cannot write " + full.string();
    return "cannot write " + full.string() + ": " + std::strerror(error);
}

std::optional<std::string> OutDirFiles::WriteTmpFile(std::string_view path, std::span<const std::uint8_t> buf) {
    auto failure = WriteUnder(FirstUtil::OutTmpPath(), path, AsChars(buf));
    if (!failure) {
        FirstUtil::WriteLog("WriteTmpFile: {0} ok!", path);
        return std::nullopt;
    }
    std::string text = "WriteTmpFile:::ExceMessage:" + *failure + "Write Error:" + std::string(path) +
                       ":::Stack:" + *failure;
    ReportException(*failure, text, MsgType::WriteFileError);
    // Answers the long text, not the bare reason; UpdateDownload passes it on to RecordFailMsg.
    return text;
}

bool OutDirFiles::WriteOutFile(std::string_view path, std::span<const std::uint8_t> buf) {
    auto failure = WriteUnder(FirstUtil::OutDir(), path, AsChars(buf));
    if (!failure) {
        FirstUtil::WriteLog("WriteOutFile: {0} ok!", path);
        return true;
    }
    ReportException(*failure, "Write Error:" + std::string(path) + ":::Stack:" + *failure, MsgType::WriteFileError);
    return false;
}

void OutDirFiles::WriteOutText(std::string_view path, std::string_view text) {
    auto failure = WriteUnder(FirstUtil::OutDir(), path, text);
    if (!failure) {
        FirstUtil::WriteLog("WriteText: {0} ok!", path);
        return;
    }
    ReportException(*failure, *failure, MsgType::WriteFileError);
}

bool OutDirFiles::DeleteDir(const std::string& path) {
    FirstUtil::WriteLog("delete:" + path);
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return false;
    // ec belongs to the listing and removeError to the deletion. A failed open or step sets ec,
    // which ends the loop and is reported below it; a failed deletion returns at once, with the
    // entries before it already gone.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        if (removeError) {
            std::string message = "cannot delete " + it->path().string() + ": " + removeError.message();
            ReportException(message, message, MsgType::HandleFileException);
            return false;
        }
    }
    if (ec) {
        std::string message = "cannot list " + path + ": " + ec.message();
        ReportException(message, message, MsgType::HandleFileException);
        return false;
    }
    return true;
}

void OutDirFiles::RemoveDir(const std::string& path) { RemoveExisting(path, true); }

void OutDirFiles::RemoveFile(const std::string& path) { RemoveExisting(path, false); }

std::expected<void, CopyFailure> OutDirFiles::CopyOutTmpFile(const std::vector<std::string>& keys) {
    const std::string staging = FirstUtil::OutTmpPath();
    const std::string out = FirstUtil::OutDir();
    // Files copied before a failure stay in the out dir and the staged ones are kept, so a
    // repeated call can go over the same keys again.
    for (const auto& key : keys) {
        if (!Paths::StaysInside(key)) return std::unexpected(CopyFailure{key, "the key leads out of the out dir"});
        fs::path target = fs::path(out) / key;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        // Skipped when the folder could not be made, so that ec still holds that first error.
        if (!ec) fs::copy_file(fs::path(staging) / key, target, fs::copy_options::overwrite_existing, ec);
        if (ec) return std::unexpected(CopyFailure{key, ec.message()});
    }
    return {};
}

}  // namespace moon
