#include "common/detail/TextScan.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace moon::detail {
namespace {

// Every line ForEachLineFields reports, its fields (as many as the buffer of three
// holds) joined by '|' and followed by the field count.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string_view buffer[3];
    ForEachLineFields<'\t'>(text, buffer, [&](std::span<const std::string_view> fields, std::size_t count) {
        std::string line;
        for (std::size_t n = 0; n < count && n < fields.size(); ++n) {
            if (n > 0) line += '|';
            line += fields[n];
        }
        lines.push_back(line + " #" + std::to_string(count));
    });
    return lines;
}

// Lines are read through a 64-byte window from their start, with a plain path for
// lines longer than it and a padded copy near the end of the text: the cases put line
// ends and separators on both sides of those edges.
TEST(TextScanTest, LinesAndFieldsAtEveryWindowEdge) {
    std::string key62(62, 'k');
    std::string key63(63, 'k');
    std::string key64(64, 'k');
    std::string key200(200, 'k');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"empty text", "", {}},
        {"only line ends", "\r\n\n\r", {}},
        {"three fields", "a\t1\t2\n", {"a|1|2 #3"}},
        {"no final line end", "a\t1\nb\t2", {"a|1 #2", "b|2 #2"}},
        {"CR LF and blank lines", "a\t1\r\n\r\n\nb\r", {"a|1 #2", "b #1"}},
        {"empty fields count", "\t\t\n\t", {"|| #3", "| #2"}},
        {"more fields than the buffer", "a\tb\tc\td\te\n", {"a|b|c #5"}},
        {"line end as window's last byte", key63 + "\nx", {key63 + " #1", "x #1"}},
        {"separator as window's last byte", key63 + "\tv\n", {key63 + "|v #2"}},
        {"line just past the window", key64 + "\n" + "y\tz", {key64 + " #1", "y|z #2"}},
        {"long line with fields", key200 + "\t1\t" + key64 + "\t4\r\nn", {key200 + "|1|" + key64 + " #4", "n #1"}},
        {"long last line", "a\n" + key200, {"a #1", key200 + " #1"}},
        {"text of exactly one window", key62 + "\tz", {key62 + "|z #2"}},
        {"CR LF pairs across the window edge", key62 + "\r\n\r\nq", {key62 + " #1", "q #1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lines(c.text), c.expected) << c.name;
}

TEST(TextScanTest, ManyShortLinesNearTheEndOfTheText) {
    // Lines shorter than the window, each read from a window that overlaps the next.
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        text += std::to_string(i) + "\t" + std::string(i % 5, 'v') + (i % 3 == 0 ? "\r\n" : "\n");
        expected.push_back(std::to_string(i) + "|" + std::string(i % 5, 'v') + " #2");
    }
    EXPECT_EQ(Lines(text), expected);
}

TEST(TextScanTest, ParseDecimal) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"12", 12},
        {"4095", 4095},
        {"12345678", 12345678},
        {"123456789", 123456789},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", std::numeric_limits<int>::min()},
        {" 12 ", 12},
        {"+5", 5},
        {"-5", -5},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"1x", std::nullopt},
        {"12345678x", std::nullopt},
        {"1/", std::nullopt},
        {":1", std::nullopt},
        {"1 2", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextScanTest, ParseDecimalReadsNothingPastItsText) {
    // The digits of a size sit before the next line's; a view of the first must not
    // take any of them.
    std::string_view text = "12\t99";
    EXPECT_EQ(ParseDecimal(text.substr(0, 1)), 1);
    EXPECT_EQ(ParseDecimal(text.substr(0, 2)), 12);
}

TEST(TextScanTest, ParseDecimalInsideAgreesWithParseDecimal) {
    // A size is read as the word that ends with it, so where it sits in its text counts:
    // at the start (no word fits before its end), just past it, and inside a line.
    struct Case {
        const char* text;
        std::size_t at;
        std::size_t length;
    };
    const Case cases[] = {
        {"7", 0, 1},
        {"4095\n", 0, 4},
        {"a\t1\t12", 4, 2},
        {"key.ab\t9\t4095", 9, 4},
        {"key.ab\t9\t4x95", 9, 4},
        {"k\tc\t 12 ", 4, 4},
        {"k\tc\t-5", 4, 2},
        {"k\tc\t+5", 4, 2},
        {"k\tc\t", 4, 0},
        {"Android/a.ab\t1a2b\t12345678", 18, 8},
        {"Android/a.ab\t1a2b\t00000012", 18, 8},
        {"Android/a.ab\t1a2b\t123456789", 18, 9},
        {"Android/a.ab\t1a2b\t2147483648", 18, 10},
        {"Android/a.ab\t1a2b\t1/", 18, 2},
        {"Android/a.ab\t1a2b\t:1", 18, 2},
    };
    for (const Case& c : cases) {
        std::string_view text = c.text;
        std::string_view field = text.substr(c.at, c.length);
        EXPECT_EQ(ParseDecimalInside(text, field), ParseDecimal(field)) << '"' << field << "\" in \"" << text << '"';
    }
}

}  // namespace
}  // namespace moon::detail
