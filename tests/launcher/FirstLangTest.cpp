/*
 * Checks how a key=value text sets the static messages of FirstLang, which the fixture resets
 * around the tests because they outlive a single one.
 */
#include "launcher/FirstLang.h"

#include <gtest/gtest.h>

namespace moon {
namespace {

class FirstLangTest : public testing::Test {
protected:
    void SetUp() override { FirstLang::Reset(); }
    void TearDown() override { FirstLang::Reset(); }
};

TEST_F(FirstLangTest, KeysSetTheirMessagesByTheTxtConfigRules) {
    // Both CRLF and LF end a line, and the value starts after the first "=", so "a=b" stays whole.
    // The unknown key is passed over.
    FirstLang::InitLang("FIRST_MSG_4=版本获取失败\r\nFIRST_MSG_12=a=b\nFIRST_MSG_21= 已下载 \nUNKNOWN=x\n#FIRST_MSG_8=c\n");
    EXPECT_EQ(FirstLang::FIRST_MSG_4, "版本获取失败");
    EXPECT_EQ(FirstLang::FIRST_MSG_12, "a=b");
    EXPECT_EQ(FirstLang::FIRST_MSG_21, " 已下载 ");  // nothing is trimmed
    EXPECT_EQ(FirstLang::FIRST_MSG_8, "");          // a "#" line is a comment
}

TEST_F(FirstLangTest, EmptyValuesEmptyTextsAndRepeatedKeysChangeNothing) {
    FirstLang::InitLang("FIRST_MSG_4=old\n");
    FirstLang::InitLang("FIRST_MSG_4=\n");
    EXPECT_EQ(FirstLang::FIRST_MSG_4, "old");
    FirstLang::InitLang("");
    EXPECT_EQ(FirstLang::FIRST_MSG_4, "old");
    // A repeated key rejects the entire text: even FIRST_MSG_30, which occurs once, stays empty.
    FirstLang::InitLang("FIRST_MSG_4=new\nFIRST_MSG_4=again\nFIRST_MSG_30=start\n");
    EXPECT_EQ(FirstLang::FIRST_MSG_4, "old");
    EXPECT_EQ(FirstLang::FIRST_MSG_30, "");
}

}  // namespace
}  // namespace moon
