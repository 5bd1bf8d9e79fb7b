// Finalizers that run in the middle of a bound call. Turning a number into text for an
// argument, or building the table of a result, allocates in the VM, and an allocation
// may run a collection step and the finalizers of what it collects: script code that
// may destroy the object the call works on or reassign the field whose container is
// being read. The scripts below make garbage with finalizers until such a step lands
// inside the call; the call must then see the object destroyed, and a result must be
// whole (the sanitizers watch the memory).

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "lua/LuaClass.h"
#include "lua/LuaEnv.h"
#include "LuaTestSupport.h"

namespace moon {
namespace {

using test::Eval;
using test::RunLua;

// Containers a script reads and writes as fields; the entries are long enough texts
// that every read allocates.
struct Registry {
    struct Entry {
        explicit Entry(std::string text) : text(std::move(text)) {}
        std::string text;
    };
    static inline std::map<std::string, std::string> names;
    static inline std::vector<std::string> lines;
    static inline std::unordered_map<std::string, std::shared_ptr<Entry>> entries;

    static void Fill(int count) {
        names.clear();
        lines.clear();
        entries.clear();
        for (int i = 0; i < count; ++i) {
            std::string text = "entry number " + std::to_string(i) + " of the registry, long enough to be allocated";
            names[text] = text;
            lines.push_back(text);
            entries[text] = std::make_shared<Entry>(text);
        }
    }
};

void BindRegistry(LuaEnv& env) {
    LuaClass<Registry::Entry>(env, "RegistryEntry").Field<&Registry::Entry::text>("text");
    LuaClass<Registry>(env, "Registry")
        .Field<&Registry::names>("names")
        .Field<&Registry::lines>("lines")
        .Field<&Registry::entries>("entries");
}

class FinalizerTest : public testing::Test {
protected:
    void SetUp() override { BindRegistry(env); }
    void TearDown() override { Registry::Fill(0); }

    Engine engine;
    LuaEnv env;
};

// `current` is the object the next call works on; every finalizer destroys it. A call
// during which it was destroyed must fail as a call on a destroyed object.
TEST_F(FinalizerTest, AnObjectDestroyedWhileItsArgumentsAreConvertedIsNotUsed) {
    struct Case {
        const char* name;
        const char* call;  // on `target`, a transform of `current`, with `i` counting
    } cases[] = {
        {"method", "target:Find(123456.5 + i)"},
        {"setter", "target.sceneObject.name = 0.5 + i"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunLua(env, std::string(R"(
            local current, hit
            local finalizer = {__gc = function()
                if current then moon.Object.DestroyImmediate(current) hit = true end
            end}
            hits, misused = 0, 0
            for i = 1, 30000 do
                current = moon.SceneObject('FinalizerTarget')
                local target = current.transform
                local call = function() )") + c.call + R"( end
                setmetatable({}, finalizer)
                hit = false
                local ok, message = pcall(call)
                if not moon.IsNull(current) then moon.Object.DestroyImmediate(current) end
                current = nil
                if hit then
                    hits = hits + 1
                    if ok or not message:find('destroyed', 1, true) then misused = misused + 1 end
                end
            end
        )"));
        EXPECT_GT(Eval<int>(env, "hits"), 0) << "no collection step landed inside a call";
        EXPECT_EQ(Eval<int>(env, "misused"), 0);
    }
}

TEST_F(FinalizerTest, AContainerReassignedWhileItIsReadIsReadWhole) {
    Registry::Fill(200);
    struct Case {
        const char* field;
        const char* check;  // of `read`, the table the read answered
    } cases[] = {
        {"names", "for k, v in pairs(read) do assert(k == v) n = n + 1 end"},
        {"lines", "for _, v in ipairs(read) do assert(v:find('entry number', 1, true)) n = n + 1 end"},
        {"entries", "for k, v in pairs(read) do assert(k == v.text) n = n + 1 end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(RunLua(env, std::string(R"(
            local field = ')") + c.field + R"('
            local finalizer = {__gc = function() moon.Registry[field] = moon.Registry[field] end}
            for i = 1, 300 do
                setmetatable({}, finalizer)
                local read = moon.Registry[field]
                n = 0
                )" + c.check + R"(
                assert(n == 200, n)
            end
        )"));
    }
}

}  // namespace
}  // namespace moon
