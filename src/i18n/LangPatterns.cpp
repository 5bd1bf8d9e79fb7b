#include "i18n/LangPatterns.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/detail/TextScan.h"

namespace moon {

namespace {

constexpr std::string_view LOG_CALL = "Log.";

// Whether the text at `at` is "Log.". Asked at every L, so compared with a fixed length,
// which the compiler turns into one word's comparison.
bool IsLogCall(std::string_view text, std::size_t at) {
    return text.size() - at >= LOG_CALL.size() &&
           std::memcmp(text.data() + at, LOG_CALL.data(), LOG_CALL.size()) == 0;
}

// What the scanner stops at: the marks (quote characters and the L that may begin
// "Log.") and the line feeds, found 64 bytes at a time. The block of the last answer is
// kept, so walking forward from one answer to the next reads each byte once; a position
// outside it (a step back, a jump) starts a block there.
class EventCursor {
public:
    enum class Stop { Marks, MarksAndLineFeeds, LineFeeds };

    explicit EventCursor(std::string_view text) : m_text(text) {}

    // The first stop at or after `from`; the text's size when there is none.
    template <Stop S>
    std::size_t Next(std::size_t from) {
        while (from < m_text.size()) {
            std::size_t offset = from - m_base;
            if (from < m_base || offset >= BLOCK) {
                Load(from);
                offset = 0;
            }
            std::uint64_t hits = S == Stop::Marks       ? m_marks
                                 : S == Stop::LineFeeds ? m_lineFeeds
                                                        : m_marks | m_lineFeeds;
            if (hits >>= offset) return from + static_cast<std::size_t>(std::countr_zero(hits));
            from = m_base + BLOCK;
        }
        return m_text.size();
    }

private:
    static constexpr std::size_t BLOCK = 64;

    void Load(std::size_t base) {
        m_base = base;
        if (base + BLOCK <= m_text.size()) {
            Match(m_text.data() + base);
            return;
        }
        // The last block, padded with zero bytes, which match nothing.
        char last[BLOCK] = {};
        std::memcpy(last, m_text.data() + base, m_text.size() - base);
        Match(last);
    }

    void Match(const char* block) {
        m_marks = detail::MatchMask64<'"', '\'', 'L'>(block);
        m_lineFeeds = detail::MatchMask64<'\n'>(block);
    }

    std::string_view m_text;
    std::size_t m_base = std::numeric_limits<std::size_t>::max();  // no block yet
    std::uint64_t m_marks = 0;
    std::uint64_t m_lineFeeds = 0;
};

}  // namespace

std::vector<QuotedLiteralPattern::Match> QuotedLiteralPattern::Matches(std::string_view text) const {
    using Stop = EventCursor::Stop;
    std::vector<Match> matches;
    // Scripts hold a literal every hundred bytes or so.
    matches.reserve(text.size() / 64);
    EventCursor cursor(text);
    // Once a quote found no closing quote before its line's end, no later quote of its
    // kind on that line can open a literal either: quotes of a kind before deadUntil are
    // passed over.
    std::size_t deadUntil[2] = {0, 0};
    // Past the line feed that ends the line of `at`.
    auto nextLine = [&](std::size_t at) { return cursor.Next<Stop::LineFeeds>(at) + 1; };
    std::size_t at = cursor.Next<Stop::Marks>(0);
    while (at < text.size()) {
        char c = text[at];
        if (c == 'L') {
            // The look-behind: after "Log." nothing on the rest of the line can match.
            at = cursor.Next<Stop::Marks>(IsLogCall(text, at) ? nextLine(at) : at + 1);
            continue;
        }
        std::size_t& dead = deadUntil[c == '\''];
        if (at < dead) {
            at = cursor.Next<Stop::Marks>(at + 1);
            continue;
        }
        // A "Log." inside the literal counts for the rest of the line all the same.
        bool logInside = false;
        std::size_t close = cursor.Next<Stop::MarksAndLineFeeds>(at + 1);
        for (; close < text.size() && text[close] != '\n'; close = cursor.Next<Stop::MarksAndLineFeeds>(close + 1)) {
            if (text[close] == c && text[close - 1] != '\\') break;
            logInside = logInside || (text[close] == 'L' && IsLogCall(text, close));
        }
        if (close == text.size() || text[close] == '\n') {
            // No literal opens here; the search goes on with the next character, as a
            // regular expression's would.
            dead = close;
            at = cursor.Next<Stop::Marks>(at + 1);
            continue;
        }
        matches.push_back({text.substr(at, close + 1 - at), text.substr(at + 1, close - at - 1)});
        at = cursor.Next<Stop::Marks>(logInside ? nextLine(close) : close + 1);
    }
    return matches;
}

bool HanPattern::IsMatch(std::string_view text) const {
    // U+4E00..U+9FA5 are three bytes in UTF-8 with lead bytes E4 to E9, which never occur
    // inside another character's encoding. ASCII, the whole of most literals, is passed
    // over eight bytes at a time.
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (std::uint64_t word; i + sizeof word <= text.size()) {
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & HIGH_BITS) == 0) {
                i += sizeof word - 1;
                continue;
            }
        }
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0xE4 || lead > 0xE9) continue;
        auto second = static_cast<unsigned char>(text[i + 1]);
        auto third = static_cast<unsigned char>(text[i + 2]);
        if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) continue;
        char32_t c = static_cast<char32_t>((lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F));
        if (c >= 0x4E00 && c <= 0x9FA5) return true;
    }
    return false;
}

}  // namespace moon
