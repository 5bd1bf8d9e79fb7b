#include "nav/MapTypeAttribute.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

#include "common/Log.h"
#include "engine/Paths.h"

namespace moon {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// The GB2312 bytes as UTF-8. A byte sequence GB2312 does not define becomes U+FFFD and
// is counted in `replaced`, the way a text editor shows it, so one stray byte costs one
// character rather than the whole sheet. Nothing when the converter cannot be opened.
std::optional<std::string> DecodeGb2312(std::string_view bytes, int& replaced) {
    iconv_t opened = iconv_open("UTF-8", "GB2312");
    if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::unique_ptr<void, IconvCloser> cd(opened);

    std::string out;
    // Every GB2312 character is one or two bytes and at most three in UTF-8, so twice the
    // input nearly always converts in one round; on E2BIG the buffer is drained and reused.
    std::string buffer(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    replaced = 0;
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        std::size_t result = iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (result != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        ++replaced;
        out.append(REPLACEMENT);
        if (errno == EINVAL) break;  // a character cut off by the end of the file
        ++in;
        --inLeft;
    }
    return out;
}

std::string_view Trim(std::string_view text, std::string_view characters) {
    auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// The decimal number of a piece's second part. White space around it is allowed, since
// a sheet's last piece ends with the file's line end.
std::optional<std::int32_t> ParseType(std::string_view text) {
    text = Trim(text, " \t\r\n");
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string MapTypeAttribute::FilePath() { return Paths::ApplicationDataPath() + "/../../../ExcelConfig/MapType.txt"; }

void MapTypeAttribute::EnsureLoaded() {
    if (Types && Names) return;
    Types.emplace();
    Names.emplace();

    std::string path = FilePath();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Log::Error("MapTypeAttribute: cannot open the map type sheet " + path);
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int replaced = 0;
    auto text = DecodeGb2312(bytes, replaced);
    if (!text) {
        Log::Error("MapTypeAttribute: no GB2312 converter on this system; cannot read " + path);
        return;
    }
    if (replaced > 0) {
        Log::Error(FormatText("MapTypeAttribute: {0} byte sequences of {1} are not GB2312 and show as U+FFFD",
                              replaced, path));
    }

    std::string_view rest = *text;
    while (true) {
        auto comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        // The comma after the last piece leaves only the line end behind; that is no entry.
        if (!Trim(piece, " \t\r\n").empty()) {
            auto equals = piece.find('=');
            bool single = equals != std::string_view::npos && piece.find('=', equals + 1) == std::string_view::npos;
            auto type = single ? ParseType(piece.substr(equals + 1)) : std::nullopt;
            if (type) {
                Names->emplace_back(Trim(piece.substr(0, equals), "\r\n"));
                Types->push_back(*type);
            } else {
                Log::Error("MapTypeAttribute: \"" + std::string(piece) + "\" in " + path +
                           " is not name=number; left out");
            }
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

const std::vector<std::string>& MapTypeAttribute::GetNames() {
    EnsureLoaded();
    return *Names;
}

std::optional<std::int32_t> MapTypeAttribute::GetMapTypeByIdx(int idx) {
    EnsureLoaded();
    if (idx < 0 || static_cast<std::size_t>(idx) >= Types->size()) return std::nullopt;
    return (*Types)[static_cast<std::size_t>(idx)];
}

int MapTypeAttribute::GetDefaultIndex(std::int32_t mapType) {
    EnsureLoaded();
    auto found = std::find(Types->begin(), Types->end(), mapType);
    return found == Types->end() ? -1 : static_cast<int>(found - Types->begin());
}

void MapTypeAttribute::Clear() {
    Types.reset();
    Names.reset();
}

}  // namespace moon
