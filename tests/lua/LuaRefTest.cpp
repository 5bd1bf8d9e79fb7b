// References C++ keeps to Lua values: released at the VM's Tick and not before, shared by
// their copies, harmless once the VM is gone, droppable from any thread.
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lua/LuaClass.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "lua/LuaRef.h"
#include "LuaTestSupport.h"

namespace moon {
namespace {

using test::Eval;
using test::RunLua;

constexpr int COPIES = 10000;
// What a full collection may leave behind: string interning and table slack, never the
// closures themselves (ten thousand of them take far more).
constexpr std::size_t MARGIN = 16 * 1024;

// Keeps script callbacks the way a subsystem's listener list does.
struct Keeper {
    static inline std::vector<LuaFunction<void()>> kept;
    static void Keep(LuaFunction<void()> callback) { kept.push_back(std::move(callback)); }
};

void HoldThroughFromStack(LuaEnv& env, std::vector<LuaRef>& refs) {
    lua_State* L = env.state();
    for (int i = 0; i < COPIES; ++i) {
        lua_getglobal(L, "MakeClosure");
        lua_pushinteger(L, i);
        lua_call(L, 1, 1);
        refs.push_back(LuaRef::FromStack(L, -1));
        lua_pop(L, 1);
    }
}

void HoldThroughABoundCall(LuaEnv& env, std::vector<LuaRef>&) {
    ASSERT_TRUE(RunLua(env, "for i = 1, " + std::to_string(COPIES) + " do moon.Keeper.Keep(MakeClosure(i)) end"));
}

int KeptCount(const std::vector<LuaRef>& refs) { return static_cast<int>(refs.size() + Keeper::kept.size()); }

TEST(LuaRefTest, DroppedReferencesGiveTheirMemoryBackAtTick) {
    struct Case {
        const char* name;
        void (*hold)(LuaEnv&, std::vector<LuaRef>&);
    } cases[] = {
        {"LuaRef::FromStack", &HoldThroughFromStack},
        {"LuaFunction through a bound call", &HoldThroughABoundCall},
    };
    for (const auto& c : cases) {
        LuaEnv env;
        LuaClass<Keeper>(env, "Keeper").Static<&Keeper::Keep>("Keep");
        ASSERT_TRUE(RunLua(env, "function MakeClosure(i) local up = {i} return function() return up[1] end end"));
        std::vector<LuaRef> refs;
        // The registry keeps its size once grown (freed slots are chained, not removed),
        // so a first round sizes it and the rounds after it must come back to that level.
        c.hold(env, refs);
        refs.clear();
        Keeper::kept.clear();
        env.FullGc();
        const std::size_t before = env.memoryBytes();

        for (int round = 0; round < 3; ++round) {
            c.hold(env, refs);
            ASSERT_EQ(KeptCount(refs), COPIES) << c.name;
            std::vector<LuaRef> copies = refs;  // copies share their reference
            env.FullGc();
            EXPECT_GT(env.memoryBytes(), before + 10 * MARGIN) << c.name << ": the held closures are alive";

            refs.clear();
            copies.clear();
            Keeper::kept.clear();
            env.FullGc();
            EXPECT_LE(env.memoryBytes(), before + MARGIN) << c.name << ", round " << round;
        }
        EXPECT_GE(env.peakMemoryBytes(), env.memoryBytes());
    }
}

// Counts the entries left in the weak-keyed table `watch` after a collection that does
// not Tick, so references dropped since the last Tick still hold their values.
int WatchedAfterCollect(LuaEnv& env) {
    lua_gc(env.state(), LUA_GCCOLLECT);
    return Eval<int>(env, "(function() local n = 0 for _ in pairs(watch) do n = n + 1 end return n end)()");
}

TEST(LuaRefTest, ADroppedReferenceHoldsItsValueUntilTick) {
    LuaEnv env;
    ASSERT_TRUE(RunLua(env,
                       "watch = setmetatable({}, {__mode = 'k'})\n"
                       "function Watched(tag) local f = function() return tag end watch[f] = tag return f end"));
    auto dropped = std::make_unique<LuaFunction<std::string()>>(Eval<LuaRef>(env, "Watched('first')"));
    EXPECT_EQ((*dropped)(), "first");
    EXPECT_EQ(WatchedAfterCollect(env), 1);
    dropped.reset();

    // References taken mid-frame get slots of their own: the dropped one's slot is
    // released only at Tick, so nothing taken now can alias it.
    std::vector<LuaFunction<std::string()>> later;
    for (int i = 0; i < 50; ++i) later.emplace_back(Eval<LuaRef>(env, "Watched('later" + std::to_string(i) + "')"));
    EXPECT_EQ(WatchedAfterCollect(env), 51) << "the dropped value is still referenced";
    for (int i = 0; i < 50; ++i) EXPECT_EQ(later[i](), "later" + std::to_string(i));

    env.Tick();
    EXPECT_EQ(WatchedAfterCollect(env), 50) << "Tick released the dropped reference";
    later.clear();
    EXPECT_EQ(WatchedAfterCollect(env), 50);
    env.Tick();
    EXPECT_EQ(WatchedAfterCollect(env), 0);
}

TEST(LuaRefTest, CopiesShareOneReference) {
    LuaEnv env;
    auto original = std::make_unique<LuaFunction<int()>>(Eval<LuaRef>(env, "function() return 7 end"));
    LuaFunction<int()> copy = *original;
    original.reset();
    env.FullGc();
    EXPECT_EQ(copy(), 7) << "the copy keeps the value after the original went and Tick ran";
    EXPECT_EQ(copy.ref().state(), env.state());

    EXPECT_TRUE(LuaRef::FromStack(env.state(), 1).empty()) << "none gives an empty reference";
    lua_pushnil(env.state());
    EXPECT_TRUE(LuaRef::FromStack(env.state(), -1).empty()) << "nil gives an empty reference";
    lua_pop(env.state(), 1);
    EXPECT_EQ(LuaRef().state(), nullptr);
}

TEST(LuaRefTest, AReferenceThatOutlivesItsVmIsHarmless) {
    LuaEnv survivor;
    LuaRef value;
    LuaRef droppedLate;
    LuaFunction<int(int)> callback;
    {
        LuaEnv gone;
        value = Eval<LuaRef>(gone, "{1, 2, 3}");
        droppedLate = Eval<LuaRef>(gone, "'text'");
        callback = LuaFunction<int(int)>(Eval<LuaRef>(gone, "function(x) return x + 1 end"));
        EXPECT_EQ(callback(1), 2);
        auto queued = Eval<LuaRef>(gone, "{}");  // dropped, then the VM closes before any Tick
    }
    EXPECT_EQ(value.state(), nullptr);
    EXPECT_FALSE(value.empty()) << "it still is a reference, to a VM that is gone";
    lua_State* L = survivor.state();
    value.Push(L);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);

    EXPECT_EQ(callback(1), 0) << "a callback into a closed VM does nothing";
    EXPECT_TRUE(callback.TryCall(1).has_value());
    droppedLate = LuaRef();
    callback = {};
    value = LuaRef();
    survivor.FullGc();
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST(LuaRefTest, ReferencesMayBeDroppedOnAnotherThread) {
    LuaEnv env;
    ASSERT_TRUE(RunLua(env, "function MakeClosure(i) return function() return i end end"));
    std::vector<LuaRef> refs;
    HoldThroughFromStack(env, refs);
    refs.clear();
    env.FullGc();
    const std::size_t before = env.memoryBytes();

    HoldThroughFromStack(env, refs);
    std::vector<std::thread> workers;
    constexpr int WORKERS = 4;
    std::vector<std::vector<LuaRef>> shares(WORKERS);
    for (std::size_t i = 0; i < refs.size(); ++i) shares[i % WORKERS].push_back(std::move(refs[i]));
    refs.clear();
    for (auto& share : shares) workers.emplace_back([&share] { share.clear(); });
    for (auto& worker : workers) worker.join();
    env.FullGc();
    EXPECT_LE(env.memoryBytes(), before + MARGIN);
}

}  // namespace
}  // namespace moon
