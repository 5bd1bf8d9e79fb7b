/*
 * Brings the state files of the out dir into line with the running package. InitOutDir takes one
 * of three ways: it creates a missing directory, leaves alone one whose recorded pack version
 * matches, or marks it as changed and prunes the downloaded list when its resources are older.
 * State passes between runs through small text files, read whole here and written through
 * OutDirFiles.
 */
#include "launcher/InitOutDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "common/Log.h"
#include "launcher/OutDirFiles.h"
#include "telemetry/FirstRecordMsg.h"
#include "telemetry/MsgType.h"

namespace moon {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view FILE_LIST = "filelist.txt";
constexpr std::string_view VERSION_FILE = "version.txt";
constexpr std::string_view INIT_PACK_FILE = "initPack.txt";
constexpr std::string_view PACK_VERSION_FILE = "packversion.txt";

// A file that is missing or cannot be opened gives "", the same as an empty file.
std::string ReadOutText(std::string_view name) {
    std::ifstream in(fs::path(FirstUtil::OutDir()) / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteStateFiles(std::string_view localVersion) {
    OutDirFiles::WriteOutText(FILE_LIST, "");
    OutDirFiles::WriteOutText(VERSION_FILE, localVersion);
    OutDirFiles::WriteOutText(INIT_PACK_FILE, "0");
    OutDirFiles::WriteOutText(PACK_VERSION_FILE, FirstUtil::PackVersion);
}

void CreateOutDir(std::string_view localVersion) {
    const std::string outDir = FirstUtil::OutDir();
    std::error_code ec;
    fs::create_directories(outDir, ec);
    // The error_code overload reports a failure here instead of throwing, so it can be logged and
    // creation tried again after DeleteDir.
    if (ec) {
        std::string message = "cannot create " + outDir + ": " + ec.message();
        Log::Exception(Log::ExceptionRecord{"IOException", message, {}});
        FirstRecordMsg::Error(message, MsgType::HandleFileException);
        OutDirFiles::DeleteDir(outDir);
        fs::create_directories(outDir, ec);
    }
    WriteStateFiles(localVersion);
    FirstUtil::WriteLog("create out dir {0}", FirstUtil::PackVersion);
}

std::string VersionOf(std::string_view versionTxt) {
    std::string version;
    // The last "version" pair wins. With none the result is "", which sorts before every non-empty
    // version and so leads to pruning.
    for (auto& [key, value] : FirstUtil::ReadKeyValues(versionTxt)) {
        if (key == "version") version = value;
    }
    return version;
}

// Drops from the downloaded list every key the package holds with another checksum:
// the package's copy is newer than a download made for an older package.
void PruneDownloadedList(std::string_view localFileList) {
    FirstResource::InitAppFileList(std::string(localFileList));
    FirstResource::InitSdFileList(ReadOutText(FILE_LIST));
    const auto& packed = FirstResource::AppFileDic();
    auto kept = std::make_shared<FileDic>();
    for (auto [key, crc] : *FirstResource::SdFileDic()) {
        auto packedCrc = packed->Find(key);
        // A key the package lacks, or holds with the same checksum, stays. Only the list entry is
        // dropped, not the file; PlanDownload then finds no downloaded copy and judges the key by
        // the packed checksum.
        if (packedCrc && *packedCrc != crc) continue;
        kept->Set(key, crc);
    }
    // The list in memory and the one on disk are replaced together, so both describe the same
    // downloads.
    FirstResource::_sdFileDic = kept;
    OutDirFiles::WriteOutText(FILE_LIST, FirstResource::WriteFileList(*kept));
}

}  // namespace

void InitOutDir(std::string_view localVersion, std::string_view localFileList) {
    std::error_code ec;
    if (!fs::is_directory(FirstUtil::OutDir(), ec)) {
        CreateOutDir(localVersion);
        return;
    }
    const std::string packVersionText = ReadOutText(PACK_VERSION_FILE);
    auto lines = FirstUtil::ReadAllLines(packVersionText);
    // Only the first line counts; a missing or empty file is a mismatch.
    if (!lines.empty() && lines.front() == FirstUtil::PackVersion) {
        FirstUtil::WriteLog("PackVersion match ok");
        return;
    }
    OutDirFiles::WriteOutText(PACK_VERSION_FILE, FirstUtil::PackVersion);
    OutDirFiles::WriteOutText(INIT_PACK_FILE, "0");
    // Versions compare in ordinal character order, as everywhere in the launcher.
    if (VersionOf(ReadOutText(VERSION_FILE)) < FirstUtil::PackVersion) PruneDownloadedList(localFileList);
}

}  // namespace moon
