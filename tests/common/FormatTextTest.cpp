/*
 * Runs FormatText through both of its forms: a table of formats with a span of strings, then the
 * variadic form with mixed argument types. Each check compares the whole result, so text that does
 * not form a usable placeholder must come through exactly as written.
 */
#include "common/FormatText.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace moon {
namespace {

TEST(FormatTextTest, PlaceholdersBracesAndMalformedText) {
    struct Case {
        const char* name;
        const char* format;
        std::vector<std::string> args;
        const char* expected;
    };
    const Case cases[] = {
        {"no placeholders", "plain text", {"x"}, "plain text"},
        {"one argument", "WriteBuff: {0} ok!", {"a/b.ab"}, "WriteBuff: a/b.ab ok!"},
        {"out of order and repeated", "{1}-{0}-{1}", {"a", "b"}, "b-a-b"},
        {"index above nine", "{10}{0}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten0"},
        {"escaped braces", "{{0}} is {0}, }}{{", {"x"}, "{0} is x, }{"},
        {"missing argument stays", "{0} and {1}", {"a"}, "a and {1}"},
        {"no arguments at all", "{0}", {}, "{0}"},
        {"unclosed at end", "value {0", {"a"}, "value {0"},
        {"lone open brace", "a { b", {"x"}, "a { b"},
        {"lone close brace", "a } b {0}", {"x"}, "a } b x"},
        {"empty placeholder", "{}", {"x"}, "{}"},
        {"negative index", "{-1}", {"x"}, "{-1}"},
        {"format specifier is not ours", "{0:0000}", {"7"}, "{0:0000}"},
        {"spaces inside", "{ 0}", {"x"}, "{ 0}"},
        {"huge index", "{99999999999999999999999}", {"x"}, "{99999999999999999999999}"},
        {"argument holding braces is not re-read", "{0}", {"{0}"}, "{0}"},
        {"Chinese text around", "下载{0}失败", {"a.ab"}, "下载a.ab失败"},
        {"empty format", "", {"x"}, ""},
    };
    for (const auto& c : cases) {
        // One loop covers the whole table, so the case name is the only thing that tells which row
        // failed.
        EXPECT_EQ(FormatText(c.format, std::span<const std::string>(c.args)), c.expected) << c.name;
    }
}

TEST(FormatTextTest, VariadicArgumentsTakeTheirTextForm) {
    std::string name = "hero";
    std::string_view view = "view";
    EXPECT_EQ(FormatText("{0} {1} {2} {3}", name, view, "lit", 'c'), "hero view lit c");
    // The largest unsigned 64-bit value is here because passing it through a signed 64-bit type
    // would print -1.
    EXPECT_EQ(FormatText("{0},{1},{2},{3}", 42, -7, std::uint64_t{18446744073709551615u}, short{3}),
              "42,-7,18446744073709551615,3");
    EXPECT_EQ(FormatText("{0} {1}", true, false), "True False");
    // The float must be printed as a float: widened to double first, its shortest text would be
    // 0.10000000149011612.
    EXPECT_EQ(FormatText("{0} {1} {2}", 0.5, 3.0, 0.1f), "0.5 3 0.1");
    // Read from the left: "{{" gives "{", "{0}" has no argument and stays, "}}" gives "}", which
    // together make "{{0}}".
    EXPECT_EQ(FormatText("{{{0}}}"), "{{0}}");
}

}  // namespace
}  // namespace moon
