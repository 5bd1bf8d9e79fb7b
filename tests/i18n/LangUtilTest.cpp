// The dictionary file, the translation of script literals, and Init finding a translated
// build's files in a folder or a zip package and turning the Lua loader's replacement on.
#include "i18n/LangUtil.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LangTest.h"
#include "ReferencePattern.h"
#include "ScriptSamples.h"
#include "lua/LuaEnv.h"
#include "luahost/MainLua.h"

namespace moon {
namespace {

class LangUtilTest : public test::LangTest {
protected:
    // LuaDic is static and holds the script sources the loader hands out, so it is emptied here to
    // keep them from reaching the next test.
    void TearDown() override {
        MainLua::LuaDic.clear();
        LangTest::TearDown();
    }

    // Writes the text over the same file each time and reads it back through the real loading
    // path; warnings about bad lines land in console.
    LangUtil::Dictionary Parse(const std::string& file) {
        dir.Write("dict.dict", file);
        return LangUtil::GetTotalMap((dir.path() / "dict.dict").string());
    }
};

// The key is the first field. The value is the last one, unless the line ends in a tab, when it is
// the field before that tab. A byte order mark in front is not part of the first key, and the last
// line counts without a line feed.
TEST_F(LangUtilTest, TheDictionaryTakesKeysAndValuesByItsLineRules) {
    LangUtil::Dictionary map = Parse(
        "\xEF\xBB\xBF键\t值\n"
        "尾随\t译文\t\n"                 // a trailing tab: the field before it
        "三段\t旧\t新\r\n"               // otherwise the last field
        "空尾\t甲\t\t\n"                 // a trailing tab after an empty field
        "单段\n"                        // no tab: no value
        "换行\\n键\t一\\n二 \u3000 \r"  // written line feeds; trailing white space, full-width too
        "\t无键\n"
        "键\t重复\n"
        "\n"
        "最后\t行");
    // Entries is a sorted map, so the order of the file is not checked. The repeated key keeps its
    // first value.
    EXPECT_EQ(test::EntriesOf(map), (test::Entries{{"键", "值"},
                                                   {"尾随", "译文"},
                                                   {"三段", "新"},
                                                   {"空尾", ""},
                                                   {"单段", ""},
                                                   {"换行\n键", "一\n二"},
                                                   {"最后", "行"}}));
    // One warning for each refused line, in file order, with the line's text at the end. The blank
    // line counts as an empty key.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"键名为空或重复键名: \t无键", "键名为空或重复键名: 键\t重复",
                                                    "键名为空或重复键名: "}));

    // Emptied so that the last check speaks of the missing file alone: it gives an empty
    // dictionary and no warning.
    console.lines.clear();
    EXPECT_TRUE(LangUtil::GetTotalMap((dir.path() / "none.dict").string()).empty());
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(LangUtilTest, ChineseLiteralsTakeTheirTranslationsBetweenDoubleQuotes) {
    // Keys and values hold real line feeds and single backslashes here; the escaping seen in the
    // results below is added during translation. The "OK" entry is bait: a literal without Chinese
    // must not be looked up at all.
    LangUtil::_tranlateMap = test::Dictionary({{"你好", "Hello"},
                              {"你好，世界", "Hello, world"},
                              {"甲， 乙", "A, B"},
                              {"上\n下", "Up\nDown"},
                              {"引号", "He said \"hi\""},
                              {"路径", "C:\\dir\\"},
                              {"回车", "a\rb"},
                              {"空译", ""},
                              {"OK", "WRONG"}});
    // A literal that is not found as it stands gets further tries: " 甲, 乙 " matches once its ends
    // are trimmed and its comma is made full-width, giving the key "甲， 乙". In the raw strings \n
    // is a backslash and an n, so a translated literal stays on one line.
    struct Case {
        const char* name;
        std::string_view script;
        std::string_view translated;
    } cases[] = {
        {"double quotes", R"(a = "你好")", R"(a = "Hello")"},
        {"single quotes become double", R"(a = '你好')", R"(a = "Hello")"},
        {"ASCII commas find full-width ones", R"(a = "你好,世界")", R"(a = "Hello, world")"},
        {"trimmed", "a = \" 你好\u3000\"", R"(a = "Hello")"},
        {"trimmed with full-width commas", R"(a = " 甲, 乙 ")", R"(a = "A, B")"},
        {"a written line feed finds a key with one, and a translated one stays written",
         R"(a = " 上\n下")", R"(a = "Up\nDown")"},
        {"quotes in the translation are escaped", R"(a = "引号")", R"(a = "He said \"hi\"")"},
        {"backslashes in the translation are escaped", R"(a = '路径')", R"(a = "C:\\dir\\")"},
        {"carriage returns in the translation are escaped", R"(a = "回车")", R"(a = "a\rb")"},
        {"an empty translation is one", R"(a = "空译")", R"(a = "")"},
        {"no Chinese: left alone though the dictionary has it", R"(a = "OK" .. 'OK')", R"(a = "OK" .. 'OK')"},
        {"no translation: left alone", R"(a = '没有')", R"(a = '没有')"},
        {"Log. before it on the line", R"(Log.Debug("你好"))", R"(Log.Debug("你好"))"},
        {"Log. after it on the line", R"(a = '你好' Log.Debug("你好"))", R"(a = "Hello" Log.Debug("你好"))"},
        {"Log. on the line before", "Log.Debug('你好')\nprint('你好')", "Log.Debug('你好')\nprint(\"Hello\")"},
    };
    // The rows share one cache as well as one dictionary, so later rows with 你好 can be answered
    // from LangUtil::arr.
    for (const Case& c : cases) EXPECT_EQ(LangUtil::HandlerLua(c.script), c.translated) << c.name;
}

TEST_F(LangUtilTest, TranslatedLiteralsAreCachedAndOthersAreNot) {
    LangUtil::_tranlateMap = test::Dictionary({{"你好", "Hello"}, {"上\n下", "Up\nDown"}});
    // Builds the match the way the pattern delivers it: the literal with its quotes, then the text
    // between them.
    auto replace = [](std::string_view literal) {
        return LangUtil::MainReplace({literal, literal.substr(1, literal.size() - 2)});
    };
    EXPECT_EQ(replace("'你好'"), "\"Hello\"");
    EXPECT_EQ(replace(R"("上\n下")"), R"("Up\nDown")");
    EXPECT_EQ(replace("'没有'"), "'没有'");
    // The cache keeps the script's spelling on both sides: a backslash and an n where the
    // dictionary has a line feed. The literal without a translation left no entry.
    EXPECT_EQ(test::EntriesOf(LangUtil::arr), (test::Entries{{"你好", "Hello"}, {"上\\n下", "Up\\nDown"}}));

    // Changing the map does not empty the cache, so 你好 keeps its old translation. Code that swaps
    // the dictionary must clear arr as well, as Init does.
    LangUtil::_tranlateMap = test::Dictionary({{"你好", "Hi"}, {"没有", "None"}});
    EXPECT_EQ(replace("\"你好\""), "\"Hello\"") << "the cache answers first";
    EXPECT_EQ(replace("\"没有\""), "\"None\"") << "nothing was cached for it";
}

TEST_F(LangUtilTest, AGeneratedScriptIsTranslatedLiteralForLiteralAndStillRuns) {
    test::ScriptSample sample = test::SampleScript(42, 300);
    LangUtil::_tranlateMap = Parse(sample.dictionary);
    // No warnings means no empty or repeated keys, so each literal has one possible translation in
    // the comparisons below.
    ASSERT_TRUE(Warnings().empty());
    std::string translated = LangUtil::HandlerLua(sample.text);
    // The reference finds the literals by regular expression but replaces them through the same
    // MainReplace, so this compares the finding and the splicing, not the lookup.
    std::string reference = test::ReplaceByRegex(sample.text, [](std::string_view value, std::string_view group1) {
        return LangUtil::MainReplace({value, group1});
    });
    ASSERT_EQ(translated, reference);
    // A long script is translated some lines at a time, with the same result.
    std::string longScript;
    std::string longTranslated;
    // Whole copies are appended to both strings, so the expected text is the short translation
    // repeated just as often.
    while (longScript.size() < 300000) {
        longScript += sample.text;
        longTranslated += translated;
    }
    EXPECT_EQ(LangUtil::HandlerLua(longScript), longTranslated);

    // The members are references to strings and vectors that must outlive the loop; all of them
    // are locals of this test.
    struct Run {
        const char* name;
        const std::string& script;
        const std::vector<std::string>& out;
    } runs[] = {{"as written", sample.text, sample.original}, {"translated", translated, sample.translated}};
    // A new environment for each run, so the out and logged tables of the first script cannot pass
    // for those of the second.
    for (const Run& run : runs) {
        LuaEnv env;
        ASSERT_TRUE(test::RunLua(env, run.script)) << run.name;
        EXPECT_EQ(test::Eval<std::vector<std::string>>(env, "out"), run.out) << run.name;
        // The logged texts are the same in both runs, because literals behind Log. stay as
        // written.
        EXPECT_EQ(test::Eval<std::vector<std::string>>(env, "logged"), sample.logged) << run.name;
    }
}

TEST_F(LangUtilTest, InitTurnsTranslationOnFromAFolderOrAZipPackage) {
    const Files files = {{"dict.dict", "你好\tHello\n"}, {"replacePic/btn_ok.png", "picture"}};
    // The same files and checks for both kinds of package, with a Reset first so the second round
    // cannot pass on what the first one left.
    for (bool zip : {false, true}) {
        LangUtil::Reset();
        if (zip) {
            UseZipPackage(files);
        } else {
            UseFolderPackage(files);
        }
        // Planted to show that Init empties the cache; an old entry would otherwise answer before
        // the new dictionary.
        LangUtil::arr = test::Dictionary({{"stale", "entry"}});
        LangUtil::Init();
        EXPECT_TRUE(LangUtil::IsHandler) << zip;
        EXPECT_TRUE(LangUtil::IsHandlerPic) << zip;
        EXPECT_EQ(test::EntriesOf(LangUtil::_tranlateMap), (test::Entries{{"你好", "Hello"}})) << zip;
        EXPECT_TRUE(LangUtil::arr.empty()) << zip;

        // The loader translates what it hands out, except the tables matched as they stand.
        MainLua::LuaDic["ui.login"] = "title = '你好'";
        // The table keeps its Chinese text and even its single quotes, so it is not rewritten at
        // all. The other script is stored under a dotted name and is found by the name with a
        // slash.
        MainLua::LuaDic["dt_rolename"] = "names = {'你好'}";
        EXPECT_EQ(MainLua::LuaLoader("ui/login"), "title = \"Hello\"") << zip;
        EXPECT_EQ(MainLua::LuaLoader("dt_rolename"), "names = {'你好'}") << zip;
    }
}

TEST_F(LangUtilTest, WithoutADictionaryNothingIsTranslated) {
    // Only the exact name dict.dict counts, so the similarly named file does not turn translation
    // on. The pictures are found independently of it.
    UseZipPackage({{"replacePic/btn_ok.png", "picture"}, {"dictionary.txt", "你好\tHello\n"}});
    LangUtil::Init();
    EXPECT_FALSE(LangUtil::IsHandler);
    EXPECT_TRUE(LangUtil::IsHandlerPic);
    EXPECT_FALSE(MainLua::TextReplacement);

    // Without this Reset, IsHandlerPic would still be true from the first half. The plain file
    // named replacePic must not count as the picture folder.
    LangUtil::Reset();
    UseFolderPackage({{"replacePic", "a file, not a folder"}});
    LangUtil::Init();
    EXPECT_FALSE(LangUtil::IsHandler);
    EXPECT_FALSE(LangUtil::IsHandlerPic);
    MainLua::LuaDic["ui.login"] = "title = '你好'";
    // With no dictionary the loader returns the stored source byte for byte, single quotes
    // included.
    EXPECT_EQ(MainLua::LuaLoader("ui.login"), "title = '你好'");
}

}  // namespace
}  // namespace moon
