// The message format on its own: which headers the monitor takes, and the confirmation
// lines of the log settings.
#include "probe/ProbeWire.h"

#include <gtest/gtest.h>

#include "probe/LogRelay.h"

namespace moon::probe {
namespace {

// A header whose number fields hold `total` and `piece` as given, padded with zeros.
std::string RawMessage(std::string_view total, std::string_view piece, std::size_t payload) {
    std::string message = WriteMessage({"task", "sendFile", "a@test.lua", 0, 0}, std::string(payload, 'x'));
    auto put = [&](std::size_t at, std::string_view text) {
        message.replace(at, NUMBER_SIZE, std::string(text) + std::string(NUMBER_SIZE - text.size(), '\0'));
    };
    put(TASK_ID_SIZE + COMMAND_SIZE + NUMBER_SIZE, total);
    put(TASK_ID_SIZE + COMMAND_SIZE + 2 * NUMBER_SIZE, piece);
    return message;
}

TEST(ProbeWireTest, HeadersAreCheckedBeforeAnythingIsCopied) {
    struct Case {
        const char* name;
        std::string message;
        std::string refusal;  // empty: taken
    } cases[] = {
        {"a whole piece", RawMessage("3", "3", 3), ""},
        {"a first piece of three", RawMessage("9", "3", 3), ""},
        {"extra bytes after the piece", RawMessage("2", "2", 5), ""},
        {"shorter than a header", std::string(HEADER_SIZE - 1, 'x'), "shorter than its header"},
        {"letters in the total", RawMessage("1e3", "3", 3), "total length field holds more than digits"},
        {"a sign in the piece length", RawMessage("3", "-3", 3), "piece length field holds more than digits"},
        {"an empty number field", RawMessage("3", "", 3), "piece length field holds more than digits"},
        {"a piece larger than its message", RawMessage("100", "100", 3), "larger than its message"},
        {"a piece larger than its task", RawMessage("2", "3", 3), "larger than its task"},
        {"a task over the limit", RawMessage("12582913", "3", 3), "over the limit of 12582912"},
        {"a task at the limit", RawMessage("12582912", "3", 3), ""},
    };
    for (const auto& c : cases) {
        auto header = ReadHeader(c.message);
        if (c.refusal.empty()) {
            EXPECT_TRUE(header) << c.name << ": " << header.error();
        } else {
            ASSERT_FALSE(header) << c.name;
            EXPECT_NE(header.error().find(c.refusal), std::string::npos) << c.name << ": " << header.error();
        }
    }
}

TEST(ProbeWireTest, FieldsEndAtTheirLastNonZeroByte) {
    auto header = ReadHeader(WriteMessage({"id-1", "setting", "dir\\a@TEST.lua", 4, 4}, "--log"));
    ASSERT_TRUE(header) << header.error();
    EXPECT_EQ(header->taskId, "id-1");
    EXPECT_EQ(header->command, "setting");
    EXPECT_EQ(header->path, "dir\\a@TEST.lua");
    EXPECT_EQ(header->totalLength, 4u);
    EXPECT_EQ(header->pieceLength, 4u);
}

TEST(ProbeWireTest, ALogSettingIsConfirmedByTheKindsItNames) {
    const std::string NBSP = "\u00A0";
    struct Case {
        const char* mode;
        const char* kinds;  // nullptr: no line
    } cases[] = {
        {"01234", "全部"}, {"210", "全部"},  {"01", "错误、警告"}, {"02", "错误、信息"},
        {"12", "警告、信息"}, {"0", "错误"}, {"1", "警告"},        {"2", "信息"},
        {"34", nullptr},     {"", nullptr},
    };
    for (const auto& c : cases) {
        auto line = LogSettingLine(c.mode);
        if (!c.kinds) {
            EXPECT_FALSE(line) << c.mode;
            continue;
        }
        ASSERT_TRUE(line) << c.mode;
        EXPECT_EQ(*line, "LuaProbe：日志类型" + NBSP + "->" + NBSP + c.kinds) << c.mode;
    }
}

}  // namespace
}  // namespace moon::probe
