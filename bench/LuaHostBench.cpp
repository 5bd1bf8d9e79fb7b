// The binding layer's own cost on the calls a game makes every frame, each against the
// plain Lua C API doing the same work on the same VM in the same run:
//   - C++ -> Lua: the per-frame Update(time, realtime, dt) and the frame listener
//     ListenerToc(bytes, socketType) with a 256-byte frame, through LuaFunction, against
//     a registry reference pushed and called with lua_pcall;
//   - Lua -> C++: obj:Add(1) on a bound object (methods only, and methods with
//     properties) and moon.X.Op(1) on a static, against a lua_CFunction that trusts its
//     arguments, reached from tables the way a hand-written binding would be
//     (raw.Counter.Op has the same two lookups as moon.Counter.Op).
// Script calls into C++ run 1000 to a benchmark iteration from a Lua loop, so the
// one C++ -> Lua call that starts the loop is noise; both sides start it the same way.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Console.h"
#include "lua/LuaClass.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "support/Ratio.h"

namespace {

constexpr int CALLS_PER_LOOP = 1000;
constexpr std::size_t FRAME_SIZE = 256;

// A host object with a name, so it is shared-owned rather than copied into its box.
// Two instances of the template are two bound classes: one with methods only, one
// with properties too, which changes how obj.key is looked up.
template <int KIND>
class BasicCounter {
public:
    explicit BasicCounter(std::string name) : m_name(std::move(name)) {}
    int Add(int n) {
        m_total += n;
        return static_cast<int>(m_total);
    }
    // Wide, so a long run cannot overflow the count it is checked against.
    [[nodiscard]] std::int64_t total() const { return m_total; }
    [[nodiscard]] const std::string& name() const { return m_name; }

private:
    std::string m_name;
    std::int64_t m_total = 0;
};
using Counter = BasicCounter<0>;
using Meter = BasicCounter<1>;

int g_opTotal = 0;
int Op(int n) { return g_opTotal += n; }

// The scripts both sides run: the Lua functions are the same, only what they call or
// how they are called differs.
constexpr const char* SCRIPT = R"(
local elapsed = 0
function Update(time, realtime, dt)
    elapsed = elapsed + dt
end

local received = 0
function ListenerToc(bytes, socketType)
    received = received + #bytes + socketType
end

function AddLoop(obj, n)
    for i = 1, n do obj:Add(1) end
end

function StaticLoop(n)
    for i = 1, n do moon.Counter.Op(1) end
end

function RawStaticLoop(n)
    for i = 1, n do raw.Counter.Op(1) end
end
)";

// ---- The plain C API side --------------------------------------------------------------

int RawAdd(lua_State* L) {
    auto* counter = *static_cast<Counter**>(lua_touserdata(L, 1));
    lua_pushinteger(L, counter->Add(static_cast<int>(lua_tointeger(L, 2))));
    return 1;
}

int RawOp(lua_State* L) {
    lua_pushinteger(L, Op(static_cast<int>(lua_tointeger(L, 1))));
    return 1;
}

// A full userdata holding `counter`, whose metatable's __index is {Add = RawAdd}.
void PushRawCounter(lua_State* L, Counter* counter) {
    *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = counter;
    lua_createtable(L, 0, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
}

// ---- Set-up ----------------------------------------------------------------------------

struct Vm {
    moon::LuaEnv env;
    lua_State* L = env.state();

    Vm() {
        moon::Console::SetEcho(false);
        moon::LuaClass<Counter>(env, "Counter")
            .Method<&Counter::Add>("Add")
            .Static<&Op>("Op");
        moon::LuaClass<Meter>(env, "Meter")
            .Method<&Meter::Add>("Add")
            .Property<&Meter::total>("total")
            .Property<&Meter::name>("name");
        lua_createtable(L, 0, 1);
        lua_createtable(L, 0, 1);
        lua_pushcfunction(L, RawOp);
        lua_setfield(L, -2, "Op");
        lua_setfield(L, -2, "Counter");
        lua_setglobal(L, "raw");
        if (!env.DoString(SCRIPT, "LuaHostBench")) std::abort();
    }

    // A registry reference to the global `name`, as a hand-written host keeps one.
    [[nodiscard]] int GlobalRef(const char* name) const {
        lua_getglobal(L, name);
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
};

// Every benchmark runs in this one VM, so both sides of a pair meet the same table
// layout (a VM seeds its string hashes anew, which moves lookups by a few percent).
Vm& SharedVm() {
    static Vm vm;
    return vm;
}

// Runs `loopRef(valueRef..., CALLS_PER_LOOP)` per iteration with the plain C API; the
// same for both sides of every Lua -> C++ pair.
void RunLoop(benchmark::State& state, lua_State* L, int loopRef, int argRef) {
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loopRef);
        int args = 1;
        if (argRef != LUA_NOREF) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, argRef);
            ++args;
        }
        lua_pushinteger(L, CALLS_PER_LOOP);
        if (lua_pcall(L, args, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * CALLS_PER_LOOP);
}

// ---- C++ -> Lua: Update ------------------------------------------------------------------

void BM_UpdateHost(benchmark::State& state) {
    Vm& vm = SharedVm();
    auto update = vm.env.Global<void(float, float, float)>("Update");
    float time = 0.0f;
    for (auto _ : state) {
        time += 0.016f;
        update(time, time, 0.016f);
    }
    state.SetItemsProcessed(state.iterations());
}

// The bare call, and the same with the traceback handler every call of the host runs
// under: what the handler alone costs, beside what LuaFunction adds.
template <bool WithHandler>
void BM_UpdateRaw(benchmark::State& state) {
    Vm& vm = SharedVm();
    lua_State* L = vm.L;
    int ref = vm.GlobalRef("Update");
    float time = 0.0f;
    for (auto _ : state) {
        time += 0.016f;
        if constexpr (WithHandler) lua_pushcfunction(L, moon::detail::MessageHandler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, time);
        lua_pushnumber(L, time);
        lua_pushnumber(L, 0.016f);
        if (lua_pcall(L, 3, 0, WithHandler ? -5 : 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        if constexpr (WithHandler) lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- C++ -> Lua: ListenerToc with a frame ---------------------------------------------------

std::vector<std::uint8_t> Frame() {
    std::vector<std::uint8_t> frame(FRAME_SIZE);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return frame;
}

template <class Bytes>
void BM_ListenerTocHost(benchmark::State& state) {
    Vm& vm = SharedVm();
    auto listener = vm.env.Global<void(Bytes, std::uint8_t)>("ListenerToc");
    const std::vector<std::uint8_t> frame = Frame();
    for (auto _ : state) listener(frame, std::uint8_t{1});
    state.SetItemsProcessed(state.iterations());
}

void BM_ListenerTocRaw(benchmark::State& state) {
    Vm& vm = SharedVm();
    lua_State* L = vm.L;
    int ref = vm.GlobalRef("ListenerToc");
    const std::vector<std::uint8_t> frame = Frame();
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushlstring(L, reinterpret_cast<const char*>(frame.data()), frame.size());
        lua_pushinteger(L, 1);
        if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- Lua -> C++: obj:Add(1) --------------------------------------------------------------

template <class T>
void BM_MethodHost(benchmark::State& state) {
    Vm& vm = SharedVm();
    auto object = std::make_shared<T>("bench");
    moon::LuaStack<std::shared_ptr<T>>::Push(vm.L, object);
    int objectRef = luaL_ref(vm.L, LUA_REGISTRYINDEX);
    RunLoop(state, vm.L, vm.GlobalRef("AddLoop"), objectRef);
    if (object->total() != static_cast<std::int64_t>(state.iterations()) * CALLS_PER_LOOP) {
        state.SkipWithError("lost calls");
    }
}

void BM_MethodRaw(benchmark::State& state) {
    Vm& vm = SharedVm();
    Counter counter("bench");
    PushRawCounter(vm.L, &counter);
    int objectRef = luaL_ref(vm.L, LUA_REGISTRYINDEX);
    RunLoop(state, vm.L, vm.GlobalRef("AddLoop"), objectRef);
    if (counter.total() != static_cast<std::int64_t>(state.iterations()) * CALLS_PER_LOOP) {
        state.SkipWithError("lost calls");
    }
}

// ---- Lua -> C++: moon.X.Op(1) --------------------------------------------------------------

void BM_StaticHost(benchmark::State& state) {
    Vm& vm = SharedVm();
    RunLoop(state, vm.L, vm.GlobalRef("StaticLoop"), LUA_NOREF);
}

void BM_StaticRaw(benchmark::State& state) {
    Vm& vm = SharedVm();
    RunLoop(state, vm.L, vm.GlobalRef("RawStaticLoop"), LUA_NOREF);
}

BENCHMARK(BM_UpdateHost);
BENCHMARK(BM_UpdateRaw<false>)->Name("BM_UpdateRaw");
BENCHMARK(BM_UpdateRaw<true>)->Name("BM_UpdateRawWithHandler");
BENCHMARK(BM_ListenerTocHost<std::vector<std::uint8_t>>)->Name("BM_ListenerTocHost/vector");
BENCHMARK(BM_ListenerTocHost<std::span<const std::uint8_t>>)->Name("BM_ListenerTocHost/span");
BENCHMARK(BM_ListenerTocRaw);
BENCHMARK(BM_MethodHost<Counter>)->Name("BM_MethodHost/methods");
BENCHMARK(BM_MethodHost<Meter>)->Name("BM_MethodHost/properties");
BENCHMARK(BM_MethodRaw);
BENCHMARK(BM_StaticHost);
BENCHMARK(BM_StaticRaw);

MOON_BENCH_RATIO("Update(time, realtime, dt): LuaFunction / lua_pcall (calls/s)", "BM_UpdateHost", "BM_UpdateRaw",
                 0.9);
MOON_BENCH_RATIO("Update(time, realtime, dt): LuaFunction / lua_pcall under the traceback handler (calls/s)",
                 "BM_UpdateHost", "BM_UpdateRawWithHandler", 0.9);
MOON_BENCH_RATIO("obj:Add(1), methods only: LuaClass / raw lua_CFunction (calls/s)", "BM_MethodHost/methods",
                 "BM_MethodRaw", 0.8);
MOON_BENCH_RATIO("obj:Add(1), with properties: LuaClass / raw lua_CFunction (calls/s)", "BM_MethodHost/properties",
                 "BM_MethodRaw", 0.8);
MOON_BENCH_RATIO("moon.X.Op(1) / raw.X.Op(1) (calls/s)", "BM_StaticHost", "BM_StaticRaw", 0.9);
MOON_BENCH_RATIO("ListenerToc(256 bytes, type), vector: LuaFunction / lua_pcall (calls/s)",
                 "BM_ListenerTocHost/vector", "BM_ListenerTocRaw", 0.8);
MOON_BENCH_RATIO("ListenerToc(256 bytes, type), span: LuaFunction / lua_pcall (calls/s)", "BM_ListenerTocHost/span",
                 "BM_ListenerTocRaw", 0.8);

}  // namespace
