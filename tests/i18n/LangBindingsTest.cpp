// moon.LangUtil as the scripts use it: its fields read and written in place, its
// operations on texts, files and a UI tree; and moon.Dropdown with its options.
#include "i18n/LangBindings.h"

#include <vector>

#include <gtest/gtest.h>

#include "LangTest.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "lua/LuaEnv.h"
#include "lua/LuaStack.h"
#include "lua/LuaTestSupport.h"

namespace moon {
namespace {

class LangBindingsTest : public test::LangTest {
protected:
    void SetUp() override {
        // The base SetUp resets LangUtil's static fields; without this call a test would start
        // with what an earlier one left there.
        LangTest::SetUp();
        BindLang(env);
    }

    // Push leaves one value on the Lua stack and lua_setglobal pops it, so the stack ends as it
    // began.
    template <class T>
    void SetGlobal(const char* name, const T& value) {
        LuaStack<T>::Push(env.state(), value);
        lua_setglobal(env.state(), name);
    }

    // The order matters: env is declared last and so destroyed first, and the Lua state closes
    // while the engine still exists.
    Engine engine;
    LuaEnv env;
};

TEST_F(LangBindingsTest, ScriptsReadAndWriteTheFieldsAndTranslateTexts) {
    // The file lies outside any application package, so Init in the script finds no dictionary and
    // the script loads this one by its path.
    dir.Write("dict.dict", "你好\tHello\n");
    SetGlobal("DIR", dir.str());
    EXPECT_TRUE(test::RunLua(env, R"lua(
        local L = moon.LangUtil
        L.Init()  -- no package, so no dictionary
        assert(not L.IsHandler and not L.IsHandlerPic and not L.IsHandlerResPic and L.HWResLangName == "")
        assert(L.hanReg == "[一-龥]" and L.replaceQuotes:find("Log", 1, true))
        L._tranlateMap = L.GetTotalMap(DIR .. "dict.dict")
        assert(L._tranlateMap["你好"] == "Hello")
        assert(next(L.GetTotalMap(DIR .. "none.dict")) == nil)
        assert(L.HandlerLua("a = '你好' Log.Debug('你好')") == [[a = "Hello" Log.Debug('你好')]])
        assert(L.MainReplace("'你好'") == '"Hello"' and L.MainReplace("你好") == "你好")
        assert(L.arr["你好"] == "Hello")
        L.IsHandlerResPic = true
        L.HWResLangName = "hw"
        L.HandlerPrefab(nil)
    )lua"));
    // The script's assignments must reach the C++ statics themselves, not a copy held by Lua.
    EXPECT_TRUE(LangUtil::IsHandlerResPic);
    EXPECT_EQ(LangUtil::HWResLangName, "hw");
}

// Reading the dictionary builds a table, and the finalizers of a collection step on
// the way may reassign the dictionary: the table comes out whole all the same.
TEST_F(LangBindingsTest, TheDictionaryReassignedWhileItIsReadIsReadWhole) {
    EXPECT_TRUE(test::RunLua(env, R"lua(
        local L = moon.LangUtil
        local words = {}
        for i = 1, 200 do words["word number " .. i .. " of the dictionary"] = "translation " .. i end
        L._tranlateMap = words
        local finalizer = {__gc = function() L._tranlateMap = words end}
        for i = 1, 300 do
            setmetatable({}, finalizer)
            local n = 0
            for k, v in pairs(L._tranlateMap) do
                assert(words[k] == v, k)
                n = n + 1
            end
            assert(n == 200, n)
        end)lua"));
}

TEST_F(LangBindingsTest, DropdownsKeepTheirOptionsAndValue) {
    SceneObject& panel = SceneObject::Create("Panel");
    panel.AddComponent<Text>()->text = "你好";
    auto* dropdown = panel.AddComponent<Dropdown>();
    dropdown->AddOptions({"你好", "plain"});
    std::vector<int> changes;
    dropdown->onValueChanged.AddListener([&](int value) { changes.push_back(value); });
    // The panel goes in as a pointer, so the script changes the very object that is checked below.
    SetGlobal("panel", &panel);
    // The map is set directly, without Init. HandlerText then translates both the label and the
    // first option; "plain" has no entry and stays.
    LangUtil::_tranlateMap = test::Dictionary({{"你好", "Hello"}});
    EXPECT_TRUE(test::RunLua(env, R"lua(
        moon.LangUtil.HandlerText(panel)
        local dropdown = panel:GetComponent("Dropdown")
        local options = dropdown.options
        assert(#options == 2 and options[1].text == "Hello" and options[2].text == "plain" and options[1].image == nil)
        options[2].text = "edited"
        assert(dropdown.options[2].text == "edited", "options are the dropdown's own")

        assert(dropdown.value == 0)
        dropdown.value = 5
        assert(dropdown.value == 1, "kept to the options")
        dropdown:AddOptions({"third"})
        dropdown.options = {moon.OptionData("only"), moon.OptionData()}
        assert(#dropdown.options == 2 and dropdown.options[2].text == "")
        dropdown:ClearOptions()
        assert(#dropdown.options == 0 and dropdown.value == 0)
        dropdown.value = 3
        assert(dropdown.value == 0, "nothing to choose")
    )lua"));
    EXPECT_EQ(panel.GetComponent<Text>()->text, "Hello");
    // Assigning 5 is kept to 1, the index of the second option since value counts from zero, and
    // that is the one report. ClearOptions takes the value back to 0 silently, and the later 3
    // ends at 0 again, which is no change.
    EXPECT_EQ(changes, (std::vector<int>{1}));
}

}  // namespace
}  // namespace moon
