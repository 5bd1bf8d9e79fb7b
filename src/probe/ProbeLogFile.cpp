#include "probe/ProbeLogFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/Clock.h"
#include "probe/ProbeWire.h"

namespace moon {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::string LocalTimeText() {
    LocalDateTime now = Clock::Current().LocalNow();
    return std::to_string(now.year) + "-" + TwoDigits(now.month) + "-" + TwoDigits(now.day) + " " +
           TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

}  // namespace

void ProbeLogFile::Append(std::string_view prefix, std::string_view entry) const {
    if (m_path.empty()) return;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(m_path.c_str(), "ab"));
    if (!file) return;
    std::fwrite(prefix.data(), 1, prefix.size(), file.get());
    std::fwrite(entry.data(), 1, entry.size(), file.get());
}

void ProbeLogFile::Prepare(std::int64_t cacheSize) const {
    if (m_path.empty()) return;
    std::error_code ec;
    auto size = std::filesystem::file_size(m_path, ec);
    if (!ec && cacheSize >= 0 && size > static_cast<std::uintmax_t>(cacheSize)) {
        std::string kept;
        {
            std::ifstream in(m_path, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(size - static_cast<std::uintmax_t>(cacheSize)));
            kept.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The cut falls inside an entry; what follows the first delimiter starts a whole one.
        auto first = kept.find(probe::DELIMITER);
        kept = first == std::string::npos ? std::string() : kept.substr(first + probe::DELIMITER.size());
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(kept.data(), static_cast<std::streamsize>(kept.size()));
    }
    std::string entry = "日志记录时间：" + LocalTimeText() + std::string(probe::DELIMITER);
    Append(probe::PREFIX_MONITOR, entry);
    Append(probe::PREFIX_INFO, entry);
}

}  // namespace moon
