/*
 * Checks the command-line parser through a small wrapper that turns a word list into argv. Parsing
 * itself catches unknown options and absent values, while number and range errors surface only
 * when Number is asked.
 */
#include "common/CommandLine.h"

#include <vector>

#include <gtest/gtest.h>

namespace moon {
namespace {

// --log takes no value, so the word after it is read as the next option.
constexpr CommandLineFlag FLAGS[] = {{"--root"}, {"--port"}, {"--log", false}};

std::expected<CommandLine, std::string> Parse(std::vector<std::string> words) {
    // The first entry stands for the program name. The other pointers lead into words, which dies
    // on return, so the result must hold its own copies.
    std::vector<char*> argv{const_cast<char*>("program")};
    for (auto& w : words) argv.push_back(w.data());
    return CommandLine::Parse(static_cast<int>(argv.size()), argv.data(), FLAGS);
}

TEST(CommandLineTest, ValuesSwitchesAndDefaults) {
    auto line = Parse({"--log", "--root", "/srv/content", "--port", "8080"});
    ASSERT_TRUE(line) << line.error();
    EXPECT_TRUE(line->Has("--log"));
    EXPECT_EQ(line->Value("--root"), "/srv/content");
    EXPECT_EQ(line->Number("--port", 0, 0, 65535), 8080);

    auto bare = Parse({});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->Has("--log"));
    EXPECT_EQ(bare->Value("--root", "fallback"), "fallback");
    EXPECT_EQ(bare->Number("--port", 7, 0, 65535), 7);
}

TEST(CommandLineTest, UsageErrors) {
    struct Case {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"--sauce", "x"}, "unknown option --sauce"},
        {{"--root"}, "--root needs a value"},
        {{"--root", ""}, "--root needs a value"},
    };
    for (auto& c : cases) {
        auto line = Parse(c.words);
        ASSERT_FALSE(line) << c.error;
        EXPECT_EQ(line.error(), c.error);
    }
    // 65536 is one past the top, and 80x shows that trailing letters are refused.
    for (const char* port : {"x", "-1", "65536", "80x"}) {
        auto line = Parse({"--port", port});
        ASSERT_TRUE(line) << port;
        auto number = line->Number("--port", 0, 0, 65535);
        EXPECT_FALSE(number) << port;
    }
}

}  // namespace
}  // namespace moon
