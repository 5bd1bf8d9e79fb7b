/*
 * Feeds small check lists to CheckList::InitCheck and looks at where each field ends up. One call
 * reads a text line by line, and the separator or leading keyword decides the grammar. Results are
 * spread over the static maps of FirstResource, static fields of FirstUtil and the CheckListFields
 * passed in. Because the statics outlive a test, they are reset before and after each one.
 * Gray-test lines also depend on the player id in Preferences, which must be stored before the
 * call.
 */
#include "launcher/CheckList.h"

#include <gtest/gtest.h>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/Paths.h"
#include "engine/Preferences.h"
#include "support/TempDir.h"

namespace moon {
namespace {

class CheckListTest : public testing::Test {
protected:
    void SetUp() override {
        FirstUtil::Reset();
        FirstResource::Reset();
        // The path is set before Reload so that preferences start from this test's own empty
        // folder. The gray-test case relies on finding no player id there.
        Paths::SetPersistentDataPath(dir.str());
        Preferences::Reload();
    }
    void TearDown() override {
        FirstUtil::Reset();
        FirstResource::Reset();
        Preferences::Reload();
    }

    // A missing key gives "<absent>", which keeps it apart from a key stored with an empty value.
    static std::string At(const TextDic& map, std::string_view key) {
        return std::string(map.Find(key).value_or("<absent>"));
    }

    test::TempDir dir;
    CheckListFields fields;
};

TEST_F(CheckListTest, EachGrammarFillsItsMapsAndShortLinesOnlyTheirs) {
    CheckList::InitCheck(
        "a_1.0;http://a/\n"
        "b_1.0;http://b/;http://b/list;ctl\n"
        "c_1.0;http://c/;;1;2\n"
        "pkg|http://pkg/|http://pkg/list\n"
        "bare|\n",
        fields);
    struct Case {
        const char* name;
        const TextDic& map;
        const char* key;
        const char* value;
    } cases[] = {
        {"address a", FirstResource::UpdateUrlDic, "a_1.0", "http://a/"},
        {"no list for a", FirstResource::ServerListDic, "a_1.0", "<absent>"},
        {"no control for a", FirstResource::CheckDic, "a_1.0", "<absent>"},
        {"list b", FirstResource::ServerListDic, "b_1.0", "http://b/list"},
        {"control b", FirstResource::CheckDic, "b_1.0", "ctl"},
        {"empty list of c skipped", FirstResource::ServerListDic, "c_1.0", "<absent>"},
        {"control c", FirstResource::CheckDic, "c_1.0", "1"},
        {"special c", FirstResource::SpcCheckDic, "c_1.0", "2"},
        {"second address", FirstResource::UpdateUrlDic2, "pkg", "http://pkg/"},
        {"second list", FirstResource::ServerListDic2, "pkg", "http://pkg/list"},
        {"empty second address skipped", FirstResource::UpdateUrlDic2, "bare", "<absent>"},
        {"a bar line is no semicolon line", FirstResource::UpdateUrlDic, "pkg", "<absent>"},
    };
    for (auto& c : cases) EXPECT_EQ(At(c.map, c.key), c.value) << c.name;
}

TEST_F(CheckListTest, KeywordLines) {
    CheckList::InitCheck("luamain,Android/lua/lua_main.ab,1a2b\nctr,x,p1,p2\n", fields);
    EXPECT_EQ(fields.luaMainUrl, "Android/lua/lua_main.ab");
    EXPECT_EQ(fields.luaMainCrc, "1a2b");
    EXPECT_EQ(FirstUtil::CtrPara1, "p1");
    EXPECT_EQ(FirstUtil::CtrPara2, "p2");

    CheckList::InitCheck("ctr,x,q1\n", fields);  // one field short: the second keeps its value
    EXPECT_EQ(FirstUtil::CtrPara1, "q1");
    EXPECT_EQ(FirstUtil::CtrPara2, "p2");
}

TEST_F(CheckListTest, GrayTestLineMatchesTheStoredPlayerIdAsASubstring) {
    const char* list = "grayupdate,1001;2002,http://gray/,http://gray/list\n";
    CheckList::InitCheck(list, fields);
    EXPECT_EQ(fields.tempGrayUpdateUrl, "");  // no player id stored yet

    // "100" is not a whole id in "1001;2002" but is part of "1001", and that is enough to match.
    Preferences::SetString(CheckList::UID_KEY, "100");
    CheckList::InitCheck(list, fields);
    EXPECT_EQ(fields.tempGrayUpdateUrl, "http://gray/");
    EXPECT_EQ(FirstUtil::TempGrayUpdateServerListUrl, "http://gray/list");

    // Fresh fields are needed because `fields` still holds the address from the match before.
    CheckListFields other;
    Preferences::SetString(CheckList::UID_KEY, "3003");
    CheckList::InitCheck(list, other);
    EXPECT_EQ(other.tempGrayUpdateUrl, "");
}

TEST_F(CheckListTest, NoCheckChangesNothing) {
    // The flag stops both the semicolon line and the keyword line from being applied.
    FirstUtil::noCheck = 1;
    CheckList::InitCheck("a;http://a/;l;c;s\nluamain,x,y\n", fields);
    EXPECT_EQ(FirstResource::UpdateUrlDic.size(), 0u);
    EXPECT_EQ(fields.luaMainUrl, "");
}

}  // namespace
}  // namespace moon
