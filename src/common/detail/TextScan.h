#pragma once
// The scanning every plain-text format of the launcher shares: lines end at every
// carriage return and line feed and empty lines are dropped; fields are cut at a
// separator with empty fields counted; white space is ASCII; integers are decimal.
// Header-only so a reader's loop gets the scan inlined: a file list has a hundred
// thousand lines, and finding their line ends and tabs is much of the work of reading
// one. Pure functions, any thread.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moon::detail {

// Bit i is set when p[i] is one of `Cs`, for the 64 bytes at `p`.
template <char... Cs>
[[nodiscard]] inline std::uint64_t MatchMask64(const char* p) {
    static_assert(((Cs != '\0') && ...), "zero bytes pad the last block");
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Cs)))), ...);
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits))) << (16 * k);
    }
#else
    // Eight bytes at a time: the high bit of every matching byte, gathered into eight
    // mask bits by one multiplication.
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
    auto zeroBytes = [](std::uint64_t w) { return ~(((w & LOW7) + LOW7) | w | LOW7); };
    for (int k = 0; k < 8; ++k) {
        std::uint64_t word;
        std::memcpy(&word, p + 8 * k, 8);
        if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
        std::uint64_t hits = (zeroBytes(word ^ (ONES * static_cast<unsigned char>(Cs))) | ...);
        mask |= (((hits >> 7) * 0x0102040810204080ull) >> 56) << (8 * k);
    }
#endif
    return mask;
}

// Calls `fn(pos)` for the position of every byte of `text` that is one of `Cs`, in order.
template <char... Cs, class F>
inline void ForEachMatch(std::string_view text, F&& fn) {
    const char* p = text.data();
    std::size_t size = text.size();
    std::size_t base = 0;
    auto visit = [&](std::uint64_t mask) {
        while (mask != 0) {
            fn(base + static_cast<std::size_t>(std::countr_zero(mask)));
            mask &= mask - 1;
        }
    };
    for (; base + 64 <= size; base += 64) visit(MatchMask64<Cs...>(p + base));
    if (base < size) {
        char last[64] = {};
        std::memcpy(last, p + base, size - base);
        visit(MatchMask64<Cs...>(last));
    }
}

// Calls `fn(line)` for each non-empty line of `text`, in order.
template <class F>
inline void ForEachLine(std::string_view text, F&& fn) {
    std::size_t start = 0;
    ForEachMatch<'\r', '\n'>(text, [&](std::size_t end) {
        if (end > start) fn(text.substr(start, end - start));
        start = end + 1;
    });
    if (text.size() > start) fn(text.substr(start));
}

// Calls `fn(field)` for each field of `line` cut at every one of `Seps`, empty fields
// included.
template <char... Seps, class F>
inline void ForEachField(std::string_view line, F&& fn) {
    std::size_t start = 0;
    ForEachMatch<Seps...>(line, [&](std::size_t end) {
        fn(line.substr(start, end - start));
        start = end + 1;
    });
    fn(line.substr(start));
}

// The first fields of `line` (as many as `out` holds) cut at every `Sep`; the result is
// the number of fields in the line, so a caller can tell "three" from "more than it
// asked for".
template <char Sep>
[[nodiscard]] inline std::size_t SplitFields(std::string_view line, std::span<std::string_view> out) {
    std::size_t count = 0;
    ForEachField<Sep>(line, [&](std::string_view field) {
        if (count < out.size()) out[count] = field;
        ++count;
    });
    return count;
}

// The position of the first carriage return or line feed at or after `from`, or the
// text's size when there is none.
[[nodiscard]] inline std::size_t FindLineEnd(std::string_view text, std::size_t from) {
    for (; from + 64 <= text.size(); from += 64) {
        if (std::uint64_t ends = MatchMask64<'\r', '\n'>(text.data() + from)) {
            return from + static_cast<std::size_t>(std::countr_zero(ends));
        }
    }
    if (from < text.size()) {
        char last[64] = {};
        std::memcpy(last, text.data() + from, text.size() - from);
        if (std::uint64_t ends = MatchMask64<'\r', '\n'>(last)) {
            return from + static_cast<std::size_t>(std::countr_zero(ends));
        }
    }
    return text.size();
}

// Each non-empty line of `text` cut into fields at every `Sep` in one pass over the
// bytes: `fn(fields, count)` gets the first fields (as many as `fields` holds) and the
// number of fields in the line. The form for long texts; SplitFields on ForEachLine's
// lines reads each byte twice.
template <char Sep, class F>
inline void ForEachLineFields(std::string_view text, std::span<std::string_view> fields, F&& fn) {
    // A line at a time through a 64-byte window from its start: a line of a list or a
    // settings file fits one, and its line end and separators then come out of two bit
    // masks with no branch per separator. Walking the text block by block instead stops
    // at a different number of separators in every block, and the processor guesses
    // that number wrong about once a line.
    const char* data = text.data();
    std::size_t size = text.size();
    std::size_t start = 0;
    char last[64];
    while (start < size) {
        std::size_t left = size - start;
        const char* window = data + start;
        if (left < 64) {
            std::memset(last, 0, sizeof last);
            std::memcpy(last, window, left);
            window = last;
        }
        std::uint64_t ends = MatchMask64<'\r', '\n'>(window);
        // Where the next line starts: past this line's end and the line ends right after
        // it (the line feed of a CR LF), which are skipped here rather than taken as
        // empty lines, each with a window of its own. It is worked out from the window's
        // mask alone, apart from the line's length and fields, because each line's
        // window waits for it: the shorter that chain, the sooner the next line's bytes
        // are read. No line end (a last window) makes it the whole window.
        std::uint64_t firstEnd = ends & (0 - ends);
        std::size_t step = static_cast<std::size_t>(std::countr_zero(~ends & ~((firstEnd << 1) - 1)));
        std::size_t length = 0;
        std::size_t count = 0;
        if (ends == 0 && left >= 64) {
            // Longer than the window: the plain way.
            length = FindLineEnd(text, start + 64) - start;
            count = SplitFields<Sep>(text.substr(start, length), fields);
            step = length + 1;
        } else {
            // In a last window without a line end the zero padding matches nothing, so
            // the line runs to the end of the text.
            length = ends != 0 ? static_cast<std::size_t>(std::countr_zero(ends)) : left;
            std::uint64_t seps = MatchMask64<Sep>(window) & ((std::uint64_t{1} << length) - 1);
            std::size_t fieldStart = 0;
            while (length != 0) {
                bool lastField = seps == 0;
                std::size_t fieldEnd = lastField ? length : static_cast<std::size_t>(std::countr_zero(seps));
                if (count < fields.size()) fields[count] = std::string_view(data + start + fieldStart, fieldEnd - fieldStart);
                ++count;
                if (lastField) break;
                fieldStart = fieldEnd + 1;
                seps &= seps - 1;
            }
        }
        if (length != 0) fn(std::span<const std::string_view>(fields), count);
        start += step;
    }
}

[[nodiscard]] constexpr bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

[[nodiscard]] inline std::string_view TrimAscii(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsAsciiSpace(text[begin])) ++begin;
    while (end > begin && IsAsciiSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// A decimal int as content writes one: optional surrounding white space, an optional
// sign, digits. Anything else, or a value outside int, is none.
[[nodiscard]] inline std::optional<int> ParseDecimal(std::string_view text) {
    // Sizes and settings are short plain numbers and a list reads one per line, so the
    // plain form is added up here without trimming or a library call.
    constexpr std::size_t PLAIN_DIGITS = 9;  // any nine digits fit an int
    if (!text.empty() && text.size() <= PLAIN_DIGITS) {
        // All nine steps run whatever the length, the ones past the end as no-ops that
        // read the last character again: lengths change from line to line, and a loop
        // that stops at the end would have its last turn guessed wrong about once a line.
        std::uint32_t value = 0;  // unsigned: a non-digit may wrap it before it is refused
        bool plain = true;
        for (std::size_t i = 0; i < PLAIN_DIGITS; ++i) {
            bool inside = i < text.size();
            auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(text[std::min(i, text.size() - 1)])) - '0';
            plain &= !inside | (digit < 10);
            value = value * (inside ? 10 : 1) + (inside ? digit : 0);
        }
        if (plain) return static_cast<int>(value);
    }
    text = TrimAscii(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

// ParseDecimal(field) for a `field` that lies inside `text`, as the fields
// ForEachLineFields hands out do. A field of one to eight plain digits is read as the one
// word of `text` that ends where the field ends, the bytes before the field taken as
// leading zeros, and added up in three multiplications: a list reads a size on every
// line, and a digit at a time makes each wait on the digit before. A field too near the
// start of `text` for that word, and every other form, goes through ParseDecimal.
[[nodiscard]] inline std::optional<int> ParseDecimalInside(std::string_view text, std::string_view field) {
    assert(std::less_equal<const char*>()(text.data(), field.data()) &&
           std::less_equal<const char*>()(field.data() + field.size(), text.data() + text.size()));
    std::size_t n = field.size();
    std::size_t end = static_cast<std::size_t>(field.data() - text.data()) + n;
    if (n - 1 < 8 && end >= 8) {
        std::uint64_t word;
        std::memcpy(&word, field.data() + n - 8, 8);
        // First byte lowest, as on a little-endian processor: the field's digits are the
        // top n bytes, the most significant lowest.
        if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
        constexpr std::uint64_t ZEROS = 0x3030303030303030ull;
        constexpr std::uint64_t HIGH_NIBBLES = 0xF0F0F0F0F0F0F0F0ull;
        std::uint64_t before = (std::uint64_t{1} << (8 * (8 - n))) - 1;
        word = (word & ~before) | (ZEROS & before);
        // Every byte is '0'..'9' when its high nibble is 3 and adding 6 does not carry
        // into it.
        bool digits = ((word & HIGH_NIBBLES) | (((word + 0x0606060606060606ull) & HIGH_NIBBLES) >> 4)) ==
                      0x3333333333333333ull;
        if (digits) {
            // Pairs of digits into bytes, then pairs of pairs and the two halves at once
            // in the top half of one product.
            word -= ZEROS;
            word = word * 10 + (word >> 8);
            constexpr std::uint64_t PAIRS = 0x000000FF000000FFull;
            word = ((word & PAIRS) * (100 + (1000000ull << 32)) + ((word >> 16) & PAIRS) * (1 + (10000ull << 32))) >> 32;
            return static_cast<int>(word);
        }
    }
    return ParseDecimal(field);
}

}  // namespace moon::detail
