#include "common/FormatText.h"

#include <charconv>
#include <limits>

namespace moon {

namespace {

struct Placeholder {
    std::size_t index = 0;
    std::size_t length = 0;
};

// Reads "{digits}" at `pos` (which holds '{'); answers the index and the length of the
// placeholder, or a length of 0 when the text there is not one.
Placeholder ReadPlaceholder(std::string_view format, std::size_t pos) {
    std::size_t end = pos + 1;
    std::size_t index = 0;
    while (end < format.size() && format[end] >= '0' && format[end] <= '9') {
        std::size_t digit = static_cast<std::size_t>(format[end] - '0');
        // An index too large to hold can never name an argument; keep it out of range.
        index = index > (std::numeric_limits<std::size_t>::max() - digit) / 10
                    ? std::numeric_limits<std::size_t>::max()
                    : index * 10 + digit;
        ++end;
    }
    if (end == pos + 1 || end >= format.size() || format[end] != '}') return {};
    return {index, end + 1 - pos};
}

// A float keeps its own shortest form: widened to double, 0.1f would print 17 digits.
template <std::floating_point T>
std::string ShortestText(T value) {
    std::array<char, 32> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::string FormatText(std::string_view format, std::span<const std::string> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    std::size_t pos = 0;
    while (pos < format.size()) {
        std::size_t brace = format.find_first_of("{}", pos);
        if (brace == std::string_view::npos) {
            out.append(format.substr(pos));
            break;
        }
        out.append(format.substr(pos, brace - pos));
        char c = format[brace];
        if (brace + 1 < format.size() && format[brace + 1] == c) {
            out.push_back(c);
            pos = brace + 2;
            continue;
        }
        if (c == '{') {
            Placeholder p = ReadPlaceholder(format, brace);
            if (p.length > 0 && p.index < args.size()) {
                out.append(args[p.index]);
                pos = brace + p.length;
                continue;
            }
        }
        out.push_back(c);
        pos = brace + 1;
    }
    return out;
}

std::string ToText(long long value) { return std::to_string(value); }

std::string ToText(unsigned long long value) { return std::to_string(value); }

std::string ToText(double value) { return ShortestText(value); }

std::string ToText(float value) { return ShortestText(value); }

}  // namespace moon
