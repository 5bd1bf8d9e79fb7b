/*
 * Gives the asset code its paths and byte scramblings, mostly by passing calls on to FirstUtil, so
 * that both phases share one set of rules. The platform folder comes from BuildConfig instead, and
 * the data path from Paths. Only the project name and the keyless mask are worked out here. No
 * state is kept between calls.
 */
#include "assets/Util.h"

#include "common/BuildConfig.h"
#include "common/FirstUtil.h"
#include "engine/Package.h"
#include "engine/Paths.h"

namespace moon {

// The reference points into the current configuration, so its text changes when an override is
// loaded or the configuration is reset.
const std::string& Util::GetTargetPath() { return BuildConfig::Get().platform; }

std::string Util::OutDir() { return FirstUtil::OutDir(); }

std::string Util::GetStreamingAssetsPath() { return FirstUtil::StreamingAssetsPath(); }

std::string Util::GetStreamingAssetsPathABLoad() { return FirstUtil::StreamingAssetsPath(); }

std::string Util::GetStreamingAssetsPathNoTarget() { return FirstUtil::GetStreamingAssetsPathNoTarget(); }

std::string Util::GetLocalStreamingAssetsPathNoTarget() { return Package::RootUrl(Paths::ApplicationDataPath()); }

std::string Util::StreamingAssetsPath() { return FirstUtil::StreamingAssetsPath(); }

// For "/a/b/c/d" the parts are "", "a", "b", "c" and "d", and the result is "a".
std::string Util::GetProjectName() {
    std::vector<std::string> parts;
    std::string path = Paths::ApplicationDataPath();
    std::size_t start = 0;
    // The loop has no end condition because the part after the last slash must be stored before
    // leaving.
    for (std::size_t slash = path.find('/'); ; slash = path.find('/', start)) {
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts.size() >= 4 ? parts[parts.size() - 4] : std::string();
}

std::vector<std::string> Util::ReadAllLines(std::string_view txt) { return FirstUtil::ReadAllLines(txt); }

std::expected<void, std::string> Util::CreateBaseDirectory(const std::string& dirName) {
    return FirstUtil::CreateDirectory(dirName);
}

std::expected<void, std::string> Util::CreateFileDirectory(const std::string& filePath) {
    return FirstUtil::CreateFileDirectory(filePath);
}

std::expected<void, std::string> Util::SimpleXor(std::span<std::uint8_t> data, std::string_view xorKeyStr) {
    return FirstUtil::SimpleXor(data, xorKeyStr);
}

std::expected<std::vector<std::uint8_t>, std::string> Util::ParseXorKey(std::string_view xorKeyStr) {
    return FirstUtil::ParseXorKey(xorKeyStr);
}

// The first four bytes stay unchanged, so a second run finds the same seed and undoes the first.
void Util::_MaskData(std::span<std::uint8_t> data) {
    if (data.size() < 4) return;
    std::uint32_t state = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                          static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    for (std::size_t i = 4; i < data.size(); ++i) {
        // The first step falls on i = 4, before any byte is masked; unsigned overflow wraps as
        // intended. The seed bytes 1, 0, 0, 0 give 0x41C67EA6, so bytes 4 and 5 are XORed with A6
        // and 7E.
        if (i % 4 == 0) state = state * 1103515245u + 12345u;
        data[i] ^= static_cast<std::uint8_t>(state >> (8 * (i % 4)));
    }
}

}  // namespace moon
