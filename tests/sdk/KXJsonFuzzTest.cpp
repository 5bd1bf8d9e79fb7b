// Thousands of generated malformed texts through the two places where text from the
// native side enters: an entity's fromJson and the invoker's onCallbackDefault. Under the
// sanitizers a crash, a leak or undefined behaviour fails the run; the assertions hold
// the rules for what the entity looks like afterwards.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sdk/core/KXInvoker.h"
#include "sdk/core/KXResult.h"
#include "sdk/core/PlatformInfo.h"
#include "SdkTestSupport.h"

namespace moon {
namespace {

constexpr int TEXTS = 4000;

const std::vector<std::string>& Seeds() {
    static const std::vector<std::string> seeds = {
        R"({"_id_":"ID","code":1,"msg":"ok","data":{"uid":"7","list":[1,2.5],"deep":{"a":[{"b":null}]}}})",
        R"({"code":"12","msg":{"x":1},"data":"plain","_keep_":true})",
        R"({"code":[1,2],"msg":null,"data":[{"k":"v"}],"tags":["a",1,true,{}]})",
        R"({"kxgid":1e400,"kxpid":-123456789012345678901234567890,"kxptag":1.5e-330,"channelKX":"\u00e9\ud83d\ude00"})",
        R"([1,2,{"a":"b"}])",
        R"("just a string")",
        R"({"a":{"b":{"c":{"d":{"e":[[[[["x"]]]]]}}}}})",
        R"({"_id_":"ID","code":99999999999,"data":{"n":-0.0,"t":"\"\\\/\b\f\n\r\t"}})",
    };
    return seeds;
}

// One malformed text: a seed cut, bent or wrapped in one of the ways a broken native
// side or a hostile message might produce.
std::string Malformed(std::mt19937& random, const std::string& id) {
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::string text = Seeds()[pick(Seeds().size())];
    if (auto at = text.find("ID"); at != std::string::npos) text.replace(at, 2, id);
    static const std::string SIGNIFICANT = "{}[]\":,\\0123456789eE.-+tfnul ";
    switch (pick(7)) {
        case 0:  // truncated
            text.resize(pick(text.size() + 1));
            break;
        case 1:  // bytes replaced by JSON syntax or by anything at all
            for (int n = 1 + static_cast<int>(pick(4)); n > 0; --n) {
                text[pick(text.size())] =
                    pick(2) ? SIGNIFICANT[pick(SIGNIFICANT.size())] : static_cast<char>(pick(256));
            }
            break;
        case 2:  // a slice repeated in place
        {
            std::size_t from = pick(text.size()), length = pick(text.size() - from + 1);
            text.insert(from, text.substr(from, length));
            break;
        }
        case 3:  // nested far deeper than any message
        {
            std::size_t depth = 1 + pick(5000);
            std::string open, close;
            for (std::size_t i = 0; i < depth; ++i) {
                open += pick(2) ? "{\"k\":" : "[";
                close.insert(close.begin(), open.back() == '[' ? ']' : '}');
            }
            text = open + text + (pick(4) ? close : close.substr(0, pick(close.size() + 1)));
            break;
        }
        case 4:  // numbers no type holds
            text = R"({"_id_":")" + id + R"(","code":)" +
                   std::vector<std::string>{"1e999999", "-1e999999", "123456789012345678901234567890",
                                            "1.",       "-",         "0x10",
                                            "NaN",      "Infinity",  "1e-99999"}[pick(9)] +
                   "}";
            break;
        case 5:  // random bytes
            text.assign(pick(64), '\0');
            for (char& c : text) c = static_cast<char>(pick(256));
            if (pick(2)) text.insert(0, "{");
            break;
        default:  // wrong types for every known key
            text = R"({"_id_":)" + std::vector<std::string>{"1", "[]", "{}", "true", "\"" + id + "\""}[pick(5)] +
                   R"(,"code":{"x":[]},"msg":[1],"data":)" +
                   std::vector<std::string>{"1", "[]", "true", "\"{\\\"a\\\":1}\"", "{\"uid\":[{}]}"}[pick(5)] +
                   R"(,"_keep_":)" + std::vector<std::string>{"1", "\"TRUE\"", "[]", "null"}[pick(4)] + "}";
            break;
    }
    return text;
}

TEST(KXJsonFuzzTest, MalformedTextsLeaveEntitiesValidAndTheInvokerWhole) {
    test::ConsoleCapture quiet;  // thousands of parse lines, none of them wanted on stderr
    std::mt19937 random(20260101);
    KXInvoker invoker(nullptr);
    int answered = 0;
    std::vector<std::string> ids;
    auto registerOne = [&] {
        KXParam param;
        invoker.invoke("fuzz", &param, [&](std::int32_t, const KXText& msg, const KXText& dataStr) {
            ++answered;
            EXPECT_TRUE(!dataStr || nlohmann::json::accept(*dataStr)) << *dataStr;
            static_cast<void>(msg);
        });
        ids.push_back(*param.get(KXParam::KEY_ID));
    };
    for (int i = 0; i < 8; ++i) registerOne();

    for (int i = 0; i < TEXTS; ++i) {
        std::string text = Malformed(random, ids[static_cast<std::size_t>(i) % ids.size()]);
        SCOPED_TRACE("text " + std::to_string(i) + ": " + text.substr(0, 120));

        KXResult result;
        result.fromJson(text);
        std::string written = result.toJson();
        EXPECT_TRUE(nlohmann::json::accept(written)) << written;
        if (text.size() <= 1 || text.front() != '{') {
            // Not an object text: kept whole as the result, nothing else touched.
            EXPECT_EQ(result.getReslut(), text);
            EXPECT_EQ(result.code, 0);
            EXPECT_FALSE(result.msg);
        } else if (!nlohmann::json::accept(text)) {
            EXPECT_EQ(written, R"({"code":0})") << "a malformed object leaves the entity unchanged";
        }

        PlatformInfo info(KXTextView{text});
        EXPECT_TRUE(nlohmann::json::accept(info.toJson()));

        invoker.onCallbackDefault(text);
        // Answers without "_keep_" true end their registration; keep some alive.
        while (invoker.backs().size() < 4) registerOne();
    }
    EXPECT_GT(answered, 0) << "some texts carried a live id and must have reached their callback";
}

}  // namespace
}  // namespace moon
