// The hand-written patterns: which literals of a script the literal pattern finds, case
// by case and, on generated scripts, literal for literal against a standard regular
// expression that says the same thing a different way.
#include "i18n/LangPatterns.h"

#include <string>

#include <gtest/gtest.h>

#include "ReferencePattern.h"
#include "ScriptSamples.h"

namespace moon {
namespace {

// The script with every match shown as <group1>, so a result shows exactly what matched
// and what did not.
std::string Marked(std::string_view script) {
    std::string out;
    // The first byte of the script not yet written out. The pointer arithmetic below relies on
    // matches being views into script itself, in ascending order and without overlap.
    const char* copied = script.data();
    for (const QuotedLiteralPattern::Match& match : QuotedLiteralPattern{}.Matches(script)) {
        // Holds for each match: group1 is the value without its two quotes, so an empty literal
        // has a value of size 2 and an empty group.
        EXPECT_EQ(match.value.substr(1, match.value.size() - 2), match.group1);
        out.append(copied, match.value.data()).append("<").append(match.group1).append(">");
        copied = match.value.data() + match.value.size();
    }
    // The rest behind the last match, or the whole script when nothing matched.
    return out.append(copied, script.data() + script.size());
}

// The same marking made by the reference expression, so both results can be compared as plain
// strings.
std::string MarkedByRegex(std::string_view script) {
    return test::ReplaceByRegex(script, [](std::string_view, std::string_view group1) {
        return "<" + std::string(group1) + ">";
    });
}

// A quote closes a literal unless the byte before it is a backslash; backslashes are not counted.
// In "c:\\" .. "b" the second quote therefore does not close, the literal runs on to the quote
// before b, and the last quote is left over. A literal is skipped when Log. stands earlier on its
// line, even inside another literal, but one that began before Log. still counts.
TEST(LangPatternsTest, LiteralsAreFoundAsThePatternFindsThem) {
    struct Case {
        const char* name;
        std::string_view script;
        std::string_view marked;
    } cases[] = {
        {"double and single quotes", R"(a = "x" .. 'y')", R"(a = <x> .. <y>)"},
        {"several on a line", R"(t = {"a", "b", 'c'})", R"(t = {<a>, <b>, <c>})"},
        {"empty literals", R"(s = "" .. '')", R"(s = <> .. <>)"},
        {"the other quote inside", R"(a = "it's" .. 'say "hi"')", R"(a = <it's> .. <say "hi">)"},
        {"an escaped quote does not close", R"(a = "say \"hi\"" .. "b")", R"(a = <say \"hi\"> .. <b>)"},
        {"an escaped backslash before the quote does not close either", R"(a = "c:\\" .. "b")",
         R"(a = <c:\\" .. >b")"},
        {"a quote opens at a backslash too", R"(a = \"x")", R"(a = \<x>)"},
        {"an unclosed quote is passed over", R"(-- it's "x" here)", R"(-- it's <x> here)"},
        {"unclosed quotes of both kinds", R"(-- don't "a" "b)", R"(-- don't <a> "b)"},
        {"an apostrophe closes at the next quote of its kind", R"(-- it's "a" isn't)", R"(-- it<s "a" isn>t)"},
        {"no literal spans lines", "a = \"x\nb = y\"", "a = \"x\nb = y\""},
        {"lines are matched one by one", "a = 'x\n' .. 'y'", "a = 'x\n< .. >y'"},
        {"a carriage return is inside the line", "a = \"x\r\"", "a = <x\r>"},
        {"Log. before the literal", R"(Log.Debug("x") print("y"))", R"(Log.Debug("x") print("y"))"},
        {"Log. anywhere before it", R"(if a then MyLog.info('x') end)", R"(if a then MyLog.info('x') end)"},
        {"Log. after the literal", R"(local t = "x"; Log.Debug("y"))", R"(local t = <x>; Log.Debug("y"))"},
        {"Log. inside an earlier literal", R"(a = "Log.x" .. "y")", R"(a = <Log.x> .. "y")"},
        {"a literal may run past Log.", R"(a = "x Log. y" .. "z")", R"(a = <x Log. y> .. "z")"},
        {"Log. only counts on its own line", "Log.Debug('x')\nprint('y')", "Log.Debug('x')\nprint(<y>)"},
        {"the letter case of Log. counts", R"(log.Debug("x"))", R"(log.Debug(<x>))"},
        {"Log without its dot is nothing", R"(Log("x"))", R"(Log(<x>))"},
    };
    // Each row is checked against both matchers: if both fail, the expected text is doubtful; if
    // one fails, that matcher is.
    for (const Case& c : cases) {
        EXPECT_EQ(Marked(c.script), c.marked) << c.name;
        EXPECT_EQ(MarkedByRegex(c.script), c.marked) << c.name << " (the reference)";
    }
}

TEST(LangPatternsTest, GeneratedScriptsMatchTheReferenceLiteralForLiteral) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::string script = test::SampleScript(seed, 400).text;
        std::string marked = Marked(script);
        ASSERT_EQ(marked, MarkedByRegex(script)) << "seed " << seed;
        // Two matchers that both find nothing would also agree, so this makes sure the comparison
        // had something to compare.
        EXPECT_NE(marked, script) << "the sample has literals";
    }
    // Literals that reach the end of a block of 64 bytes, at every offset.
    for (std::size_t pad = 0; pad < 70; ++pad) {
        // Growing pad moves the quotes and the escape across the block edge one byte at a time:
        // the opening quote sits at pad + 4, so at pad 60 it is the first byte of the second
        // block. The stray apostrophe in "it's" must not pair with the quote on the next line.
        std::string script = std::string(pad, ' ') + "x = \"a\\\"b\" .. 'c' -- it's\n" + std::string(pad, 'Q') + "'d'";
        ASSERT_EQ(Marked(script), MarkedByRegex(script)) << "pad " << pad;
    }
}

TEST(LangPatternsTest, HanIsTheUnifiedIdeographBlock) {
    // One character from U+4E00 (一) to U+9FA5 (龥) anywhere in the text is enough, and both ends
    // belong to the block. The last two rows are a character cut short after two bytes and one
    // whose middle byte is not a continuation byte; neither may count as Han.
    struct Case {
        std::string_view text;
        bool han;
    } cases[] = {
        {"", false}, {"abc, 123", false}, {"中", true}, {"a中b", true}, {"一", true}, {"龥", true},
        // U+9FA6 just past the block, U+3007, a full-width comma, kana, hangul, broken UTF-8.
        {"龦", false}, {"〇", false}, {"，", false}, {"あいう", false}, {"한국어", false},
        {"\xE4\xB8", false}, {"\xE4\x41\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HanPattern{}.IsMatch(c.text), c.han) << c.text;
}

}  // namespace
}  // namespace moon
