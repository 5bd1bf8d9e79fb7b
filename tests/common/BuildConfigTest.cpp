/*
 * Checks the build configuration: the compiled-in defaults, a JSON file beside the package merged
 * over them, and the refusal of a bad one. The configuration is shared static state, so the
 * fixture resets it after each case and the next one starts from the defaults.
 */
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
    // The override names alternateHost with hostLabel alone; the merge goes down into the object,
    // so its other keys survive.
    dir.Write("build-config.json", R"({"debugCode":"ABCD","contentHosts":{"alternateHost":{"hostLabel":["a","b"]}}})");
    ASSERT_TRUE(BuildConfig::LoadOverrideBeside(dir.path() / "package.zip"));
    EXPECT_EQ(BuildConfig::Get().debugCode, "ABCD");
    EXPECT_EQ(BuildConfig::Get().platform, "Android");
    auto* hostLabel = BuildConfig::Get().Find({"contentHosts", "alternateHost", "hostLabel"});
    ASSERT_NE(hostLabel, nullptr);
    EXPECT_EQ(*hostLabel, nlohmann::ordered_json::parse(R"(["a","b"])"));
    auto* regionLabel = BuildConfig::Get().Find({"contentHosts", "alternateHost", "regionLabel"});
    ASSERT_NE(regionLabel, nullptr);  // kept from the defaults
    EXPECT_EQ(BuildConfig::Get().Find({"contentHosts", "missing"}), nullptr);
    // debugCode is text, so a path leading through it ends in null.
    EXPECT_EQ(BuildConfig::Get().Find({"debugCode", "deeper"}), nullptr);
}

TEST_F(BuildConfigTest, AMissingOverrideIsNoError) {
    EXPECT_TRUE(BuildConfig::LoadOverrideBeside(dir.path() / "package"));
    EXPECT_EQ(BuildConfig::Get().debugCode, "QPVX");
}

TEST_F(BuildConfigTest, ABadOverrideIsRefusedAndChangesNothing) {
    // Three ways to be bad: valid JSON that is no object, broken syntax, and a number where text
    // is due.
    for (const char* text : {"[1,2]", "{truncated", R"({"debugCode": 5})"}) {
        dir.Write("build-config.json", text);
        auto result = BuildConfig::LoadOverrideBeside(dir.path() / "package");
        EXPECT_FALSE(result) << text;
        EXPECT_EQ(BuildConfig::Get().debugCode, "QPVX") << text;
    }
}

}  // namespace
}  // namespace moon
