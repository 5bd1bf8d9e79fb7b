#include "common/BuildConfig.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace moon {
namespace {

class BuildConfigTest : public testing::Test {
protected:
    void TearDown() override { BuildConfig::Reset(); }
    test::TempDir dir;
};

TEST_F(BuildConfigTest, CompiledInDefaults) {
    EXPECT_EQ(BuildConfig::Get().debugCode, "QPVX");
    EXPECT_EQ(BuildConfig::Get().platform, "Android");
}

TEST_F(BuildConfigTest, OverrideBesideThePackageMergesKeyByKey) {
    dir.Write("build-config.json", R"({"debugCode":"ABCD","contentHosts":{"updateUrl":"http://127.0.0.1/u"}})");
    ASSERT_TRUE(BuildConfig::LoadOverrideBeside(dir.path() / "package.zip"));
    EXPECT_EQ(BuildConfig::Get().debugCode, "ABCD");
    EXPECT_EQ(BuildConfig::Get().platform, "Android");
    EXPECT_EQ(BuildConfig::Get().document["contentHosts"]["updateUrl"], "http://127.0.0.1/u");
    EXPECT_EQ(BuildConfig::Get().document["contentHosts"]["backupRule"]["to"], "cdnres-bak");
}

TEST_F(BuildConfigTest, AMissingOverrideIsNoError) {
    EXPECT_TRUE(BuildConfig::LoadOverrideBeside(dir.path() / "package"));
    EXPECT_EQ(BuildConfig::Get().debugCode, "QPVX");
}

TEST_F(BuildConfigTest, ABadOverrideIsRefusedAndChangesNothing) {
    for (const char* text : {"[1,2]", "{truncated", R"({"debugCode": 5})"}) {
        dir.Write("build-config.json", text);
        auto result = BuildConfig::LoadOverrideBeside(dir.path() / "package");
        EXPECT_FALSE(result) << text;
        EXPECT_EQ(BuildConfig::Get().debugCode, "QPVX") << text;
    }
}

}  // namespace
}  // namespace moon
