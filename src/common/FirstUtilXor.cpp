// FirstUtil: the scrambling of packed files and of texts the build carries.
#include "common/FirstUtil.h"
#include "common/detail/TextScan.h"

namespace moon {

namespace {

constexpr std::size_t SHORT_KEY_LIMIT = 4;  // shorter key texts are one byte
constexpr std::size_t KEY_GROUP = 3;

std::expected<std::uint8_t, std::string> ParseKeyByte(std::string_view text) {
    auto value = detail::ParseDecimal(text);
    if (!value || *value < 0 || *value > 255) {
        return std::unexpected("scrambling key: \"" + std::string(text) + "\" is not a number from 0 to 255");
    }
    return static_cast<std::uint8_t>(*value);
}

}  // namespace

// The key is parsed in full before any byte changes, so an error leaves the data untouched. XOR
// undoes itself, so the same call scrambles and restores. A short key "7" alternates 7 and 8 over
// even and odd positions.
std::expected<void, std::string> FirstUtil::SimpleXor(std::span<std::uint8_t> data, std::string_view xorKeyStr) {
    if (xorKeyStr.size() < SHORT_KEY_LIMIT) {
        auto a = ParseKeyByte(xorKeyStr);
        if (!a) return std::unexpected(a.error());
        std::uint8_t even = *a;
        // Wraps 255 to 1, not 0, because XOR with 0 would leave every odd byte as it was.
        std::uint8_t odd = even == 255 ? 1 : static_cast<std::uint8_t>(even + 1);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] ^= (i % 2 == 0) ? even : odd;
        return {};
    }
    auto key = ParseXorKey(xorKeyStr);
    if (!key) return std::unexpected(key.error());
    // `k` walks the key and returns to its start at the end, so the key repeats over longer data.
    for (std::size_t i = 0, k = 0; i < data.size(); ++i) {
        data[i] ^= (*key)[k];
        if (++k == key->size()) k = 0;
    }
    return {};
}

// Cuts the text into groups of three digits, the last possibly shorter: "1202315" gives 120, 231
// and 5. A key that is returned has at least one byte, which SimpleXor relies on when it reads the
// first.
std::expected<std::vector<std::uint8_t>, std::string> FirstUtil::ParseXorKey(std::string_view xorKeyStr) {
    if (xorKeyStr.empty()) return std::unexpected("scrambling key: the key text is empty");
    std::vector<std::uint8_t> key;
    key.reserve((xorKeyStr.size() + KEY_GROUP - 1) / KEY_GROUP);
    for (std::size_t pos = 0; pos < xorKeyStr.size(); pos += KEY_GROUP) {
        auto byte = ParseKeyByte(xorKeyStr.substr(pos, KEY_GROUP));
        if (!byte) return std::unexpected(byte.error());
        key.push_back(*byte);
    }
    return key;
}

std::string FirstUtil::SimpleStringXor(std::string_view text) {
    std::string result(text);
    // Flips the lowest bit of each character, so applying it twice gives the text back.
    for (char& c : result) c = static_cast<char>(c ^ 1);
    return result;
}

}  // namespace moon
