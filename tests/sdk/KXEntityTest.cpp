#include "sdk/core/KXEntity.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sdk/core/KXJsonUtil.h"
#include "sdk/core/KXResult.h"
#include "sdk/core/KXUrlImpl.h"
#include "sdk/core/PlatformInfo.h"
#include "SdkTestSupport.h"

namespace moon {
namespace {

using test::ConsoleCapture;
using test::Keyed;
using test::Mood;
using test::Sample;

template <class T>
std::vector<T> ListOf(const KXValue* value) {
    EXPECT_NE(value, nullptr);
    if (!value) return {};
    auto list = KXValueTo<KXList<T>>(*value);
    EXPECT_TRUE(list && *list) << "not a list of the expected kind";
    return list && *list ? **list : std::vector<T>{};
}

TEST(KXEntityTest, PropertyTablesListOwnPropertiesFirstInDeclarationOrder) {
    auto names = [](const KXPropertyTable& table) {
        std::vector<std::string_view> n;
        for (const auto& p : table) n.push_back(p.name);
        return n;
    };
    EXPECT_EQ(names(KXResult::PropertyTable()), (std::vector<std::string_view>{"code", "msg", "data"}));
    EXPECT_TRUE(KXParam::PropertyTable().empty());
    EXPECT_EQ(
        names(PlatformInfo::PropertyTable()),
        (std::vector<std::string_view>{"kxgid", "kxpid", "kxpidraw", "kxptag", "kxptagraw", "channelKX", "channelSY"}));
    EXPECT_TRUE(KXParam::Type().Holds(PlatformInfo::Type()));
    EXPECT_FALSE(PlatformInfo::Type().Holds(KXParam::Type()));
}

TEST(KXEntityTest, KeysMatchWithoutRegardToCaseAndKeepTheirFirstSpelling) {
    Sample sample(KXTextView(R"({"UID":"7","Level":3})"));
    EXPECT_EQ(sample.uid, "7");
    EXPECT_EQ(sample.level, 3);

    KXParam param;
    param.put("Name", "x");
    EXPECT_EQ(param.get("name"), "x");
    param.put("NAME", "y");
    EXPECT_EQ(param.get("nAmE"), "y");
    EXPECT_EQ(param.toJson(), R"({"Name":"y"})");

    param.putObj("List", KXValueOf(KXList<std::int32_t>(std::vector<std::int32_t>{1})));
    EXPECT_NE(param.getObj("LIST"), nullptr);
}

TEST(KXEntityTest, ANullValueLeavesThePropertyAndMakesNoEntry) {
    Sample sample;
    sample.uid = "keep";
    sample.fromJson(R"({"uid":null,"other":null})");
    EXPECT_EQ(sample.uid, "keep");
    EXPECT_TRUE(sample.getDictionary().empty());
    EXPECT_TRUE(sample.getDictionaryObj().empty());
}

TEST(KXEntityTest, KeysNoPropertyTakesGoToTheDictionariesByKind) {
    KXParam param(
        KXTextView(R"({"n":12,"t":true,"s":"text","doubles":[1.5,2],"ints":[1,2.5],"empty":[],)"
                   R"("texts":["a",1,false],"bools":[true,false,"False","x",""],"nested":[[1]],"obj":{"uid":"7"},)"
                   R"("objs":[{"k":"v"},"plain"]})"));
    const auto& texts = param.getDictionary();
    EXPECT_EQ(*texts.Find("n"), "12");
    EXPECT_EQ(*texts.Find("t"), "True");
    EXPECT_EQ(*texts.Find("s"), "text");
    EXPECT_EQ(ListOf<double>(param.getObj("doubles")), (std::vector<double>{1.5, 2}));
    EXPECT_EQ(ListOf<std::int32_t>(param.getObj("ints")), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(param.getObj("empty"), nullptr);
    EXPECT_EQ(ListOf<std::string>(param.getObj("texts")), (std::vector<std::string>{"a", "1", "False"}));
    EXPECT_EQ(ListOf<bool>(param.getObj("bools")), (std::vector<bool>{true, false, false, true, false}));
    ASSERT_NE(param.getObj("nested"), nullptr);
    EXPECT_TRUE(param.getObj("nested")->isNone());
    auto obj = KXValueTo<std::shared_ptr<KXParam>>(*param.getObj("obj"));
    ASSERT_TRUE(obj && *obj);
    EXPECT_EQ((*obj)->get("uid"), "7");
    auto objs = ListOf<std::shared_ptr<KXParam>>(param.getObj("objs"));
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(objs[0]->get("k"), "v");
    EXPECT_EQ(objs[1]->getReslut(), R"("plain")");
}

TEST(KXEntityTest, PropertyConversionsFollowTheNodeViews) {
    struct Case {
        const char* name;
        const char* json;
        std::function<void(const Sample&)> check;
    };
    const Case cases[] = {
        {"int from text", R"({"level":"42"})", [](const Sample& s) { EXPECT_EQ(s.level, 42); }},
        {"int truncates toward zero", R"({"level":-2.9})", [](const Sample& s) { EXPECT_EQ(s.level, -2); }},
        {"int from garbage is 0", R"({"level":"12abc"})", [](const Sample& s) { EXPECT_EQ(s.level, 0); }},
        {"int holds to its range", R"({"level":1e300})", [](const Sample& s) { EXPECT_EQ(s.level, 2147483647); }},
        {"int64 keeps every digit", R"({"big":9007199254740993})",
         [](const Sample& s) { EXPECT_EQ(s.big, 9007199254740993LL); }},
        {"int64 of a fraction is 0", R"({"big":1.5})", [](const Sample& s) { EXPECT_EQ(s.big, 0); }},
        {"float", R"({"ratio":"0.25"})", [](const Sample& s) { EXPECT_FLOAT_EQ(s.ratio, 0.25f); }},
        {"double", R"({"exact":1e-7})", [](const Sample& s) { EXPECT_DOUBLE_EQ(s.exact, 1e-7); }},
        {"bool text TRUE", R"({"flag":"TRUE"})", [](const Sample& s) { EXPECT_TRUE(s.flag); }},
        {"bool text 1", R"({"flag":"1"})", [](const Sample& s) { EXPECT_TRUE(s.flag); }},
        {"bool text yes", R"({"flag":"yes"})", [](const Sample& s) { EXPECT_FALSE(s.flag); }},
        {"bool number 1", R"({"flag":1})", [](const Sample& s) { EXPECT_TRUE(s.flag); }},
        {"bool number 2", R"({"flag":2})", [](const Sample& s) { EXPECT_FALSE(s.flag); }},
        {"bool object", R"({"flag":{}})", [](const Sample& s) { EXPECT_FALSE(s.flag); }},
        {"enum by name in any case", R"({"mood":"angry"})", [](const Sample& s) { EXPECT_EQ(s.mood, Mood::Angry); }},
        {"enum by number", R"({"mood":3})", [](const Sample& s) { EXPECT_EQ(s.mood, Mood::Angry); }},
        {"text of an object is its JSON", R"({"uid":{"a":1}})",
         [](const Sample& s) { EXPECT_EQ(s.uid, R"({"a":1})"); }},
        {"text of a number", R"({"uid":12})", [](const Sample& s) { EXPECT_EQ(s.uid, "12"); }},
        {"entity from plain text", R"({"child":"plain"})",
         [](const Sample& s) {
             ASSERT_TRUE(s.child);
             EXPECT_EQ(s.child->getReslut(), "plain");
         }},
        {"list of texts", R"({"tags":["a",2,null]})",
         [](const Sample& s) {
             EXPECT_EQ(s.tags, (std::vector<std::string>{"a", "2"}));
         }},
        {"list of entities", R"({"infos":[{"kxgid":"9"},"x"]})",
         [](const Sample& s) {
             ASSERT_TRUE(s.infos);
             ASSERT_EQ(s.infos->size(), 2u);
             EXPECT_EQ((*s.infos)[0]->kxgid, "9");
             EXPECT_FALSE((*s.infos)[1]->kxgid);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample sample(KXTextView(c.json));
        c.check(sample);
    }
}

TEST(KXEntityTest, AValueThatCannotBeStoredIsLoggedAndReadingGoesOn) {
    ConsoleCapture console;
    Sample sample;
    sample.counts = std::vector<std::int32_t>{5};
    sample.fromJson(R"({"counts":"not a list","uid":"after"})");
    EXPECT_EQ(sample.counts, (std::vector<std::int32_t>{5}));
    EXPECT_EQ(sample.uid, "after");
    EXPECT_TRUE(console.Has(ConsoleKind::Log, "KXJson SetValue("));
    EXPECT_TRUE(console.Has(ConsoleKind::Log, ", \"not a list\") err: "));
}

TEST(KXEntityTest, AFreshResultWritesOnlyItsCode) {
    KXResult result;
    EXPECT_EQ(result.toJson(), R"({"code":0})");
    EXPECT_EQ(result.toJsonWithNull(), R"({"code":0})");
    EXPECT_EQ(KXJsonUtil::KXEntityToJsonString(&result), R"({"code":0,"msg":null,"data":null})");
    EXPECT_EQ(KXJsonUtil::KXEntityToJsonString(nullptr), "{}");
}

TEST(KXEntityTest, AResultReadsCodeMessageAndDataEntity) {
    KXResult result(KXTextView(R"({"code":1,"msg":"ok","data":{"uid":"7"}})"));
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.msg, "ok");
    ASSERT_TRUE(result.data);
    EXPECT_EQ(result.data->get("uid"), "7");
    EXPECT_EQ(result.toJson(), R"({"code":1,"msg":"ok","data":{"uid":"7"}})");
}

TEST(KXEntityTest, ParamTakesAnyTextThatIsNotAnObjectAsItsResult) {
    struct Case {
        const char* name;
        KXTextView text;
        KXText result;
        std::string json;
    };
    const Case cases[] = {
        {"plain text", "ok", "ok", R"({"_result_":"ok"})"},  {"one character", "x", "x", R"({"_result_":"x"})"},
        {"a lone brace", "{", "{", R"({"_result_":"{"})"},   {"empty text", "", "", R"({"_result_":""})"},
        {"an array", "[1]", "[1]", R"({"_result_":"[1]"})"}, {"malformed object", "{\"a\":", std::nullopt, "{}"},
        {"none", std::nullopt, std::nullopt, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXParam param;
        param.fromJson(c.text);
        EXPECT_EQ(param.getReslut(), c.result);
        EXPECT_EQ(param.toJson(), c.json);
    }
    // A plain entity refuses whatever is not an object, and stays as it was.
    KXEntity entity;
    entity.put("k", "v");
    entity.fromJson("ok");
    EXPECT_EQ(entity.toJson(), R"({"k":"v"})");
}

TEST(KXEntityTest, PutReplacesAndPutObjKeepsTheFirstValue) {
    ConsoleCapture console;
    KXParam param;
    param.put("k", "1").put("k", "2");
    EXPECT_EQ(param.get("k"), "2");
    param.put(std::nullopt, "ignored");
    EXPECT_EQ(param.getDictionary().size(), 1u);

    param.putObj("o", std::int32_t{1});
    param.putObj("O", std::int32_t{2});
    EXPECT_EQ(param.get("o"), "1");
    EXPECT_TRUE(console.Has(ConsoleKind::Error, "already present"));
}

TEST(KXEntityTest, GetLooksAtTextsThenPropertiesThenObjects) {
    KXResult result;
    result.code = 5;
    EXPECT_EQ(result.get("code"), "5");
    EXPECT_EQ(result.get("CODE"), "5");
    EXPECT_EQ(result.get("msg"), std::nullopt);
    result.put("code", "from the texts");
    EXPECT_EQ(result.get("code"), "from the texts");
    // A text entry named like a property replaces the property's value in place.
    EXPECT_EQ(result.toJson(), R"({"code":"from the texts"})");

    KXParam param;
    param.putObj("list", KXValueOf(KXList<std::string>(std::vector<std::string>{"a", "b"})));
    param.putObj("child", KXEntityPtr(std::make_shared<KXParam>(KXTextView(R"({"k":1})"))));
    EXPECT_EQ(param.get("list"), "[a,b]");
    EXPECT_EQ(param.get("child"), R"({"k":"1"})");
    EXPECT_EQ(param.get("missing"), std::nullopt);
    EXPECT_TRUE(param.get<bool>("missing", true));
}

TEST(KXEntityTest, TextFormsOfValues) {
    Sample sample;
    sample.flag = true;
    sample.ratio = 0.1f;
    sample.exact = 2.0;
    sample.mood = Mood::Angry;
    EXPECT_EQ(sample.get("flag"), "True");
    EXPECT_EQ(sample.get("ratio"), "0.1");
    EXPECT_EQ(sample.get("exact"), "2");
    EXPECT_EQ(sample.get("mood"), "Angry");
    // Numbers are written from their decimal text: a float keeps the digits it shows.
    nlohmann::json written = nlohmann::json::parse(sample.toJson());
    EXPECT_EQ(written["ratio"].dump(), "0.1");
    EXPECT_EQ(written["exact"].dump(), "2");
    EXPECT_EQ(written["mood"], 3);
    EXPECT_EQ(written["flag"], true);
}

TEST(KXEntityTest, ParseValueReadsTextsAsTheAskedType) {
    EXPECT_EQ(KXEntity::parseValue<int>("12", 7), 12);
    EXPECT_EQ(KXEntity::parseValue<int>("x", 7), 7);
    EXPECT_EQ(KXEntity::parseValue<int>(std::nullopt, 7), 7);
    EXPECT_EQ(KXEntity::parseValue<std::int64_t>("99999999999", 0), 99999999999LL);
    EXPECT_DOUBLE_EQ(KXEntity::parseValue<double>("1.5", 0), 1.5);
    EXPECT_TRUE(KXEntity::parseValue<bool>("TRUE", false));
    EXPECT_TRUE(KXEntity::parseValue<bool>("1", false));
    EXPECT_FALSE(KXEntity::parseValue<bool>("yes", true));
    EXPECT_EQ(KXEntity::parseValue<Mood>("Angry", Mood::Calm), Mood::Calm);
    auto info = KXEntity::parseValue<std::shared_ptr<PlatformInfo>>(R"({"kxpid":"3"})", nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kxpid, "3");
}

TEST(KXEntityTest, ListsToTextAndBack) {
    auto infos = KXEntity::parseList<std::shared_ptr<PlatformInfo>>(R"([{"kxgid":"1"},"{\"kxgid\":\"2\"}"])");
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0]->kxgid, "1");
    EXPECT_EQ(infos[1]->kxgid, "2");
    EXPECT_EQ(KXEntity::listToString(infos), R"([{"kxgid":"1"},{"kxgid":"2"}])");
    EXPECT_EQ(KXEntity::listToString(KXEntity::parseList<std::string>(R"(["a","b"])")), "[a,b]");
    EXPECT_EQ(KXEntity::listToString(KXEntity::parseList<std::int32_t>("[1,2.7,\"3\"]")), "[1,2,3]");
    EXPECT_TRUE(KXEntity::parseList<std::string>("{}").empty());
    EXPECT_TRUE(KXEntity::parseList<std::string>("[").empty());
    EXPECT_EQ(KXEntity::listToString(KXList<std::string>()), "[]");
}

TEST(KXEntityTest, ARegisteredParseTypeBuildsThatClassForTheProperty) {
    KXResult result;
    result.setParseKeyType("data", PlatformInfo::Type());
    result.setParseKeyType(std::nullopt, PlatformInfo::Type());
    EXPECT_EQ(result.getParseKeyType("DATA"), &PlatformInfo::Type());
    EXPECT_EQ(result.getParseKeyType("msg"), nullptr);
    result.fromJson(R"({"data":{"kxgid":"5","extra":"x"}})");
    auto info = std::dynamic_pointer_cast<PlatformInfo>(result.data);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kxgid, "5");
    EXPECT_EQ(info->get("extra"), "x");
}

TEST(KXEntityTest, KeyAttributesRenameAndExclude) {
    Keyed keyed(KXTextView(R"({"A1":"a","beta":"b","c":"c","d":"d","e":"e","studio_f":"f"})"));
    EXPECT_EQ(keyed.a, "a");
    EXPECT_EQ(keyed.b, "b");
    EXPECT_EQ(keyed.c, "c");
    EXPECT_FALSE(keyed.d);
    EXPECT_EQ(keyed.e, "e");
    EXPECT_FALSE(keyed.f);  // the studio's keys count only once the entity names its class
    // "d" went to the texts: no property takes it. "studio_f" too.
    EXPECT_EQ(keyed.toJson(), R"({"alpha":"a","b":"b","gamma":"c","G":"c","d":"d","studio_f":"f"})");

    Keyed studio;
    studio.setCustomAttributeJsonKeyType(test::StudioKey);
    studio.fromJson(R"({"studio_f":"f"})");
    EXPECT_EQ(studio.f, "f");
    EXPECT_EQ(studio.toJson(), R"({"studio_f":"f"})");
    studio.setCustomAttributeJsonKeyNull();
    EXPECT_EQ(studio.toJson(), R"({"f":"f"})");
    EXPECT_EQ(studio.toJson(test::StudioKey), R"({"studio_f":"f"})");

    Keyed url;
    url.a = "1";
    url.c = "2";
    url.e = "3";
    EXPECT_EQ(url.ToUrlQuery(), "alpha%7cA1=1&gamma%7cG=2&e=3");
}

TEST(KXEntityTest, FillUrlJoinsTheQueryWithQuestionMarkOrAmpersand) {
    KXParam param;
    param.put("a", "1 2").put("b", "x&y");
    EXPECT_EQ(param.FillUrl("http://h/p"), "http://h/p?a=1+2&b=x%26y");
    EXPECT_EQ(param.FillUrl("http://h/p?z=0"), "http://h/p?z=0&a=1+2&b=x%26y");
    EXPECT_EQ(param.FillUrl(std::nullopt), "null?a=1+2&b=x%26y");
    EXPECT_EQ(KXUrlImpl::ToUrlQuery(nullptr), "");
}

TEST(KXEntityTest, UrlQueryOrderAndSkips) {
    KXResult result;
    result.code = 3;
    result.put("", "no key").put("none", std::nullopt).put("t", "v");
    result.putObj("l", KXValueOf(KXList<std::int32_t>(std::vector<std::int32_t>{1, 2})));
    result.putObj("n", KXValue());
    EXPECT_EQ(result.ToUrlQuery(), "code=3&t=v&l=%5b1%2c2%5d");
}

TEST(KXEntityTest, UrlEncodeCharacterSet) {
    struct Case {
        const char* name;
        KXTextView in;
        std::string out;
    };
    const Case cases[] = {
        {"unreserved stay", "AZaz09-_.~*()", "AZaz09-_.~*()"},
        {"space", "a b", "a+b"},
        {"reserved", "@&;:<>=?\"'/\\!#%+$,{}|^[]`",
         "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
        {"control bytes", "\n\t\x01", "%0a%09%01"},
        {"delete", "\x7f", "%7f"},
        {"UTF-8 bytes", "\xe4\xb8\xad", "%e4%b8%ad"},
        {"none", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KXUrlImpl::UrlEncode(c.in), c.out);
    }
}

TEST(KXEntityTest, CopiesGoThroughTheJsonText) {
    Sample original;
    original.uid = "u";
    original.tags = std::vector<std::string>{"a"};
    original.put("extra", "x");
    Sample copy(&original);
    EXPECT_EQ(copy.uid, "u");
    EXPECT_EQ(copy.tags, (std::vector<std::string>{"a"}));
    EXPECT_EQ(copy.get("extra"), "x");
    copy.uid = "changed";
    EXPECT_EQ(original.uid, "u");
    Sample empty(static_cast<const KXEntity*>(nullptr));
    EXPECT_EQ(empty.toJson(), R"({"level":0,"big":0,"ratio":0,"exact":0,"flag":false,"mood":0})");
}

TEST(KXEntityTest, AnEntityThatHoldsItselfIsWrittenWithoutRunningAway) {
    ConsoleCapture console;
    auto param = std::make_shared<KXParam>();
    param->putObj("self", KXEntityPtr(param));
    std::string text = param->toJson();
    EXPECT_TRUE(nlohmann::json::accept(text));
    EXPECT_TRUE(console.Has(ConsoleKind::Log, "nested deeper than"));
    param->getDictionaryObj().Clear();  // breaks the cycle so the entity is freed
}

}  // namespace
}  // namespace moon
