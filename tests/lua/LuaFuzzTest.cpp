// Every function the bindings give scripts (the engine's classes, and a kit of the
// conversions they do not use) called a hundred thousand times with random arguments:
// static functions and constructors of every class table under `moon`, methods
// (through obj[name] and with a random self), property reads and writes, metamethods,
// and the class tables' own metamethods. The arguments are nil, booleans, integers at
// the edges of every width, floats including NaN and infinities, strings from empty to
// long and binary, tables that misbehave when printed, functions (some of which call
// back into a random binding), threads, foreign userdata, and bound objects of every
// class, live, destroyed, or finalized by hand. Every call runs inside pcall, one in
// ten inside a coroutine; the run passes when the process is still alive (the
// sanitizers stop it at the first memory or undefined-behaviour error) and the VM
// works afterwards.
//
// The driver is Lua with its own linear congruential generator, so a seed gives the
// same calls on every run; member names are sorted before use because table order
// depends on the VM's string hash seed.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "lua/LuaClass.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "LuaTestSupport.h"

namespace moon {
namespace {

using test::Eval;
using test::RunLua;

constexpr int BATCHES = 100;
constexpr int CALLS_PER_BATCH = 1000;
constexpr std::int64_t SEED = 20240611;

// Conversions the engine's classes do not use, bound for the fuzz alone: containers,
// bytes, optionals, several results, any value, callbacks called at once (which may
// call back into any binding) and kept for later, a shared object, an enumeration.
enum class FuzzMode { Off = 0, On = 1, Auto = 2 };

struct FuzzBag {
    explicit FuzzBag(std::string name) : label(std::move(name)) {}
    std::string label;
    std::vector<int> values;
    void Add(int v) {
        if (values.size() < 1000) values.push_back(v);
    }
    [[nodiscard]] int Count() const { return static_cast<int>(values.size()); }
    [[nodiscard]] std::vector<int> All() const { return values; }
};

struct FuzzKit {
    static inline LuaFunction<void(std::string)> kept;

    static long long Sum(const std::vector<int>& values) {
        long long sum = 0;
        for (int v : values) sum += v;
        return sum;
    }
    static std::vector<std::string> Split(std::string_view text) {
        std::vector<std::string> parts;
        std::size_t at = 0;
        while (at <= text.size() && parts.size() < 1000) {
            std::size_t comma = text.find(',', at);
            if (comma == std::string_view::npos) comma = text.size();
            parts.emplace_back(text.substr(at, comma - at));
            at = comma + 1;
        }
        return parts;
    }
    static std::map<std::string, int> Count(const std::vector<std::string>& words) {
        std::map<std::string, int> counts;
        for (const auto& w : words) ++counts[w];
        return counts;
    }
    static std::unordered_map<int, double> Halves(const std::unordered_map<int, double>& values) {
        std::unordered_map<int, double> halves;
        for (const auto& [k, v] : values) halves[k] = v / 2;
        return halves;
    }
    static std::vector<std::uint8_t> Reversed(std::vector<std::uint8_t> bytes) {
        return {bytes.rbegin(), bytes.rend()};
    }
    static int Zeros(std::span<const std::uint8_t> bytes) {
        int zeros = 0;
        for (auto b : bytes) zeros += b == 0;
        return zeros;
    }
    static std::tuple<bool, double, std::string> Describe(std::optional<double> value) {
        if (!value) return {false, 0, "none"};
        return {true, *value, std::to_string(*value)};
    }
    static std::optional<int> Half(std::optional<int> value) {
        if (!value || *value % 2 != 0) return std::nullopt;
        return *value / 2;
    }
    static std::vector<std::vector<int>> Grid(int width, int height) {
        if (width < 0 || height < 0 || static_cast<long long>(width) * height > 4096) {
            throw std::invalid_argument("grid too large");
        }
        return std::vector<std::vector<int>>(height, std::vector<int>(width, 1));
    }
    static int Apply(LuaFunction<int(int)> fn, int value) { return fn ? fn(value) : -1; }
    static std::string Each(const std::vector<std::string>& items, LuaFunction<std::string(std::string)> fn) {
        std::string joined;
        for (const auto& item : items) joined += fn(item);
        return joined;
    }
    static void Keep(LuaFunction<void(std::string)> fn) { kept = std::move(fn); }
    static LuaRef Echo(LuaRef value) { return value; }
    // Scripts may pass any integer as an enumeration value, not only the labelled ones.
    static FuzzMode Next(FuzzMode mode) {
        if (mode == FuzzMode::Off) return FuzzMode::On;
        return mode == FuzzMode::On ? FuzzMode::Auto : FuzzMode::Off;
    }
    static std::string NameOf(const Component& component) { return component.name(); }
    static std::shared_ptr<FuzzBag> NewBag(std::optional<std::string> name) {
        return std::make_shared<FuzzBag>(name.value_or("bag"));
    }
    static int BagCount(std::shared_ptr<FuzzBag> bag) { return bag ? bag->Count() : -1; }
};

void BindFuzzKit(LuaEnv& env) {
    LuaClass<FuzzBag>(env, "FuzzBag")
        .Constructor<&FuzzKit::NewBag>()
        .Field<&FuzzBag::label>("label")
        .Property<&FuzzBag::Count>("count")
        .Method<&FuzzBag::Add>("Add")
        .Method<&FuzzBag::All>("All");
    LuaEnum(env, "FuzzMode", {{"Off", 0}, {"On", 1}, {"Auto", 2}});
    LuaClass<FuzzKit>(env, "FuzzKit")
        .Static<&FuzzKit::Sum>("Sum")
        .Static<&FuzzKit::Split>("Split")
        .Static<&FuzzKit::Count>("Count")
        .Static<&FuzzKit::Halves>("Halves")
        .Static<&FuzzKit::Reversed, &FuzzKit::Sum>("Reversed")
        .Static<&FuzzKit::Zeros>("Zeros")
        .Static<&FuzzKit::Describe>("Describe")
        .Static<&FuzzKit::Half>("Half")
        .Static<&FuzzKit::Grid>("Grid")
        .Static<&FuzzKit::Apply>("Apply")
        .Static<&FuzzKit::Each>("Each")
        .Static<&FuzzKit::Keep>("Keep")
        .Static<&FuzzKit::Echo>("Echo")
        .Static<&FuzzKit::Next>("Next")
        .Static<&FuzzKit::NameOf>("NameOf")
        .Static<&FuzzKit::BagCount>("BagCount");
}

constexpr const char* DRIVER = R"lua(
local unpack = table.unpack
local seed = 0

-- A 64-bit LCG (Lua integers wrap); the high bits are the random ones.
local function rand(n)
  seed = seed * 6364136223846793005 + 1442695040888963407
  return (seed >> 33) % n
end
local function pick(list) return list[rand(#list) + 1] end
local calls = {}

local function sortedKeys(t)
  local keys = {}
  for k in pairs(t) do
    if type(k) == 'string' then keys[#keys + 1] = k end
  end
  table.sort(keys)
  return keys
end

-- ---- Argument values ----------------------------------------------------------------

local INTEGERS = {0, 1, -1, 2, 3, 7, 10, 100, 255, 256, 65535, 65536, 2147483647, -2147483648,
  2147483648, 4294967295, 4294967296, -4294967297, 1 << 53, math.maxinteger, math.mininteger,
  math.maxinteger - 1, math.mininteger + 1}
local FLOATS = {0.0, -0.0, 0.5, -1.5, 1.0, 2.0, 1e-300, -1e-300, 1e300, -1e300, 1 / 0, -1 / 0, 0 / 0,
  math.pi, 2.0 ^ 63, -(2.0 ^ 63), 2.0 ^ 64, 3.4e38, 3.5e38, -3.5e38, 1e-45, 2.0 ^ 31, -(2.0 ^ 31) - 1}
local STRINGS = {'', 'a', 'FuzzRoot', 'FuzzChild', 'FuzzRoot/FuzzChild', '/FuzzRoot', '/FuzzRoot/FuzzChild',
  'FuzzRoot/', '/', '//', 'a/b/c', 'Transform', 'SceneObject', 'Component', 'Object', 'nil', '1', '1.5',
  '0x10', '-', 'http://127.0.0.1/fuzz', '\0', 'a\0b', string.rep('x', 4096), string.rep('/', 300),
  string.rep('\0\255', 512), 'name', 'transform', 'localPosition', '__index', '__gc'}
local TABLES = {{}, {1, 2, 3}, {x = 1, y = 2, z = 3}, {n = 0 / 0},
  setmetatable({}, {__call = function() error('called table') end}),
  setmetatable({}, {__tostring = function() error('tostring failed') end}),
  setmetatable({}, {__tostring = function() return 42 end}),
  setmetatable({}, {__name = 'FakeClass'}),
  setmetatable({}, {__index = function() error('index failed') end, __len = function() return -1 end}),
  {'a', 'b', 'a'}, {[1] = 0.5, [2] = 2.5, [-1] = 3}, {{1, 2}, {3}}, {1, nil, 3}, {[1.5] = 1}}

-- A callback that makes a random call of its own, a few levels deep at most: bindings
-- that call scripts back must cope with scripts calling bindings meanwhile.
local depth = 0
local function reenter(...)
  if depth >= 3 then return ... end
  depth = depth + 1
  local args = table.pack(...)
  pcall(pick(calls).run, args, math.min(args.n, 4))
  depth = depth - 1
  return ...
end
local FUNCTIONS = {function() end, function() error('callback failed') end, function(...) return ... end,
  print, error, coroutine.yield, reenter, reenter}
local OTHERS = {}     -- threads, foreign userdata, class tables, finalized boxes
local OBJECTS = {}    -- bound objects results brought in, capped
local OBJECT_CAP = 64

local function randomString()
  local chars = {}
  for i = 1, rand(24) do chars[i] = string.char(rand(256)) end
  return table.concat(chars)
end

local function randomObject()
  if #OBJECTS == 0 then return nil end
  return pick(OBJECTS)
end

local function randomValue()
  local r = rand(100)
  if r < 8 then return nil
  elseif r < 12 then return rand(2) == 0
  elseif r < 24 then return pick(INTEGERS)
  elseif r < 28 then return rand(2000) - 1000
  elseif r < 40 then return pick(FLOATS)
  elseif r < 52 then return pick(STRINGS)
  elseif r < 56 then return randomString()
  elseif r < 62 then return pick(TABLES)
  elseif r < 66 then return pick(FUNCTIONS)
  elseif r < 70 then return pick(OTHERS)
  else return randomObject()
  end
end

-- ---- What there is to call ------------------------------------------------------------

local instancesOf = {}   -- bound class name -> a few instances (live or not)
local classNames = {}    -- the classes instances were seen of, in order of discovery

local function addCall(label, run) calls[#calls + 1] = {label = label, run = run, count = 0, ok = 0} end

local function selfOf(name)
  local list = instancesOf[name]
  if rand(10) == 0 or not list then return randomValue() end
  return pick(list)
end

-- The members a bound class's metatable leads to: __index is the methods table, or a
-- function whose upvalues are the methods and the getters; __newindex's first upvalue
-- is the setters.
local function membersOf(mt)
  local methods, getters, setters = {}, {}, {}
  local index = rawget(mt, '__index')
  if type(index) == 'table' then
    methods = index
  elseif type(index) == 'function' then
    local _, first = debug.getupvalue(index, 1)
    local _, second = debug.getupvalue(index, 2)
    if type(first) == 'table' then methods = first end
    if type(second) == 'table' then getters = second end
  end
  local newindex = rawget(mt, '__newindex')
  if type(newindex) == 'function' then
    local _, first = debug.getupvalue(newindex, 1)
    if type(first) == 'table' then setters = first end
  end
  return methods, getters, setters
end

local function classOf(value)
  if type(value) ~= 'userdata' then return nil end
  local mt = debug.getmetatable(value)
  if type(mt) ~= 'table' then return nil end
  local name = rawget(mt, '__name')
  if type(name) ~= 'string' or type(rawget(moon, name)) ~= 'table' then return nil end
  return name, mt
end

local function learnClass(name, mt)
  local methods, getters, setters = membersOf(mt)
  for _, m in ipairs(sortedKeys(methods)) do
    local fn = methods[m]
    addCall(name .. ':' .. m, function(a, n)
      if rand(4) == 0 then return fn(randomValue(), unpack(a, 1, n)) end
      local self = selfOf(name)
      return self[m](self, unpack(a, 1, n))
    end)
  end
  for _, g in ipairs(sortedKeys(getters)) do
    local fn = getters[g]
    addCall(name .. '.' .. g, function(a, n)
      if rand(5) == 0 then return fn(randomValue(), unpack(a, 1, n)) end
      return selfOf(name)[g]
    end)
    -- Written whether or not it has a setter: the read-only ones must refuse.
    addCall(name .. '.' .. g .. '=', function(a, n) selfOf(name)[g] = a[1] end)
  end
  for _, s in ipairs(sortedKeys(setters)) do
    local fn = setters[s]
    addCall(name .. '.' .. s .. '=(direct)', function(a, n) return fn(randomValue(), unpack(a, 1, n)) end)
  end
  for _, event in ipairs(sortedKeys(mt)) do
    local fn = rawget(mt, event)
    -- __gc is called by hand on boxes of their own (see Finalized below), never on the shared ones.
    if type(fn) == 'function' and event ~= '__gc' then
      addCall(name .. '.' .. event, function(a, n)
        if rand(3) == 0 then return fn(unpack(a, 1, n)) end
        return fn(selfOf(name), unpack(a, 1, n))
      end)
    end
  end
  addCall(name .. '[key]', function(a, n) return selfOf(name)[a[1]] end)
  addCall(name .. '[key]=', function(a, n) selfOf(name)[a[1]] = a[2] end)
end

local function learn(value)
  local name, mt = classOf(value)
  if not name then return end
  local list = instancesOf[name]
  if not list then
    list = {}
    instancesOf[name] = list
    classNames[#classNames + 1] = name
    learnClass(name, mt)
  end
  if #list < 8 then list[#list + 1] = value else list[rand(8) + 1] = value end
  if #OBJECTS < OBJECT_CAP then OBJECTS[#OBJECTS + 1] = value else OBJECTS[rand(OBJECT_CAP) + 1] = value end
end

local classTables = {}

local function learnClassTables()
  for _, cname in ipairs(sortedKeys(moon)) do
    local cls = moon[cname]
    if type(cls) == 'function' then
      addCall('moon.' .. cname, function(a, n) return cls(unpack(a, 1, n)) end)
    elseif type(cls) == 'table' then
      local mt = getmetatable(cls)
      if mt == nil then
        -- An enumeration: its values join the integers.
        for _, label in ipairs(sortedKeys(cls)) do
          if math.type(cls[label]) == 'integer' then INTEGERS[#INTEGERS + 1] = cls[label] end
        end
      else
        classTables[#classTables + 1] = cls
        OTHERS[#OTHERS + 1] = cls
        for _, k in ipairs(sortedKeys(cls)) do
          local fn = rawget(cls, k)
          if type(fn) == 'function' then
            addCall(cname .. '.' .. k, function(a, n) return fn(unpack(a, 1, n)) end)
          end
        end
        local _, staticGetters = debug.getupvalue(mt.__index, 1)
        for _, g in ipairs(sortedKeys(type(staticGetters) == 'table' and staticGetters or {})) do
          addCall(cname .. '.' .. g, function() return cls[g] end)
          addCall(cname .. '.' .. g .. '=', function(a) cls[g] = a[1] end)
        end
        if mt.__call then addCall(cname .. '()', function(a, n) return cls(unpack(a, 1, n)) end) end
        for _, event in ipairs(sortedKeys(mt)) do
          local fn = rawget(mt, event)
          if type(fn) == 'function' then
            addCall(cname .. ' metatable ' .. event, function(a, n) return fn(unpack(a, 1, n)) end)
          end
        end
        addCall(cname .. '[key]=', function(a, n)
          if rawget(cls, a[1]) == nil then cls[a[1]] = a[2] end
        end)
      end
    end
  end
end

-- ---- The objects every batch starts from ------------------------------------------------

local core = {}

local function refreshCore()
  if core.root == nil or moon.IsNull(core.root) then
    core.root = moon.SceneObject('FuzzRoot')
    core.child = moon.SceneObject('FuzzChild', core.root.transform)
  end
  if core.child == nil or moon.IsNull(core.child) then
    core.child = moon.SceneObject('FuzzChild', core.root.transform)
  end
  local dead = moon.SceneObject('FuzzDead')
  local deadTransform = dead.transform
  moon.Object.DestroyImmediate(dead)
  for _, value in ipairs({core.root, core.root.transform, core.child, core.child.transform, dead, deadTransform,
                          moon.Vector2(1, 2), moon.Vector3(1, 2, 3), moon.Quaternion(),
                          moon.Quaternion.Euler(10, 20, 30)}) do
    learn(value)
  end
end

function FuzzSetup(seedValue, foreign)
  seed = seedValue
  OTHERS[#OTHERS + 1] = foreign
  OTHERS[#OTHERS + 1] = coroutine.create(function() end)
  OTHERS[#OTHERS + 1] = io.stdout
  OTHERS[#OTHERS + 1] = moon
  learnClassTables()
  refreshCore()
  -- One instance of every class that can be made from nothing or from a name.
  for _, cls in ipairs(classTables) do
    if getmetatable(cls).__call then
      local ok, made = pcall(cls)
      if ok then learn(made) end
      ok, made = pcall(cls, 'FuzzMade')
      if ok then learn(made) end
    end
  end
  -- Boxes finalized by hand: userdata with a bound class's metatable that no longer
  -- hold an object. Every later use must see them as foreign.
  for _, name in ipairs(classNames) do
    local mt = debug.getmetatable(instancesOf[name][1])
    local gc = rawget(mt, '__gc')
    if gc then
      local spare
      if name == 'SceneObject' then
        spare = moon.SceneObject('FuzzFinalized')
      elseif name == 'Transform' then
        spare = moon.SceneObject('FuzzFinalized').transform
      elseif getmetatable(moon[name]).__call then
        local ok, made = pcall(moon[name])
        if ok and classOf(made) == name then spare = made end
      end
      if spare then
        gc(spare)
        gc(spare)
        OTHERS[#OTHERS + 1] = spare
      end
    end
  end
  return #calls
end

function FuzzBatch(count)
  refreshCore()
  for _ = 1, count do
    local call = calls[rand(#calls) + 1]
    local n = rand(5)
    local args = {}
    for k = 1, n do args[k] = randomValue() end
    local ok, result
    if rand(10) == 0 then
      -- Inside a coroutine: callbacks then run on the main thread while this one waits.
      local co = coroutine.create(call.run)
      ok, result = coroutine.resume(co, args, n)
      if #OTHERS < 40 then OTHERS[#OTHERS + 1] = co end
    else
      ok, result = pcall(call.run, args, n)
    end
    call.count = call.count + 1
    if ok then
      call.ok = call.ok + 1
      if type(result) == 'userdata' then learn(result) end
    end
  end
end

function FuzzReport()
  local total, succeeded, uncalled, labels = 0, 0, {}, {}
  for _, call in ipairs(calls) do
    total = total + call.count
    succeeded = succeeded + call.ok
    labels[#labels + 1] = call.label
    if call.count == 0 then uncalled[#uncalled + 1] = call.label end
  end
  return total, succeeded, table.concat(uncalled, ' '), '|' .. table.concat(labels, '|') .. '|',
         table.concat(classNames, ' ')
end
)lua";

TEST(LuaFuzzTest, RandomCallsIntoEveryBindingNeverBreakTheProcessOrTheVm) {
    Engine engine;
    LuaEnv env;
    int quits = 0;
    Application::SetQuitHandler([&](int) { ++quits; });
    // What the run changes for the whole process is put back however the test ends.
    struct Restore {
        ~Restore() {
            Application::SetQuitHandler(nullptr);
            FuzzKit::kept = {};
        }
    } restore;
    BindFuzzKit(env);
    ASSERT_TRUE(RunLua(env, DRIVER));

    // A userdata no binding made, as large as a box, so only its contents tell it apart.
    lua_State* L = env.state();
    void* foreign = lua_newuserdatauv(L, 256, 0);
    std::memset(foreign, 0xab, 256);
    LuaRef foreignRef = LuaRef::FromStack(L, -1);
    lua_pop(L, 1);

    auto callables = env.Global<int(std::int64_t, LuaRef)>("FuzzSetup").TryCall(SEED, foreignRef);
    ASSERT_TRUE(callables) << callables.error().Full();
    EXPECT_GT(*callables, 100);

    auto batch = env.Global<void(int)>("FuzzBatch");
    for (int b = 0; b < BATCHES; ++b) {
        auto done = batch.TryCall(CALLS_PER_BATCH);
        ASSERT_TRUE(done) << "the driver itself failed in batch " << b << ": " << done.error().Full();
        ASSERT_EQ(lua_gettop(L), 0);
        // A script may set any time scale; frames stay finite whatever it is, but a frame of
        // a huge scale runs the most fixed steps a frame may, which only slows the run.
        Time::SetTimeScale(1);
        // The frame runs the destroys the scripts asked for; a callback a script handed
        // over is called the way a subsystem calls its listeners, after the call that kept it.
        engine.Step(1.0 / 60.0);
        FuzzKit::kept("between frames " + std::to_string(b));
        env.Tick();
        if (b % 10 == 9) env.FullGc();
    }

    ASSERT_TRUE(RunLua(env, "total, succeeded, uncalled, labels, classes = FuzzReport()"));
    EXPECT_EQ(Eval<int>(env, "total"), BATCHES * CALLS_PER_BATCH);
    int succeeded = Eval<int>(env, "succeeded");
    EXPECT_GT(succeeded, BATCHES * CALLS_PER_BATCH / 10) << "most calls fail, but not all";
    EXPECT_LT(succeeded, BATCHES * CALLS_PER_BATCH * 9 / 10);
    EXPECT_EQ(Eval<std::string>(env, "uncalled"), "") << "every callable found was called";
    EXPECT_EQ(Eval<std::string>(env, "classes"), "SceneObject Transform Vector2 Vector3 Quaternion FuzzBag");
    std::string labels = Eval<std::string>(env, "labels");
    for (const char* expected : {"|SceneObject()|",
                                 "|SceneObject.Create|",
                                 "|SceneObject:SetActive|",
                                 "|SceneObject.name=|",
                                 "|SceneObject.transform|",
                                 "|Transform:SetParent|",
                                 "|Transform.localPosition=|",
                                 "|Transform.__eq|",
                                 "|Transform.parent|",
                                 "|Object.Destroy|",
                                 "|Object.DestroyImmediate|",
                                 "|Vector3.__add|",
                                 "|Vector3()|",
                                 "|Quaternion:Rotate|",
                                 "|Time.timeScale=|",
                                 "|Time.frameCount|",
                                 "|Application.Quit|",
                                 "|moon.IsNull|",
                                 "|SceneObject metatable __call|",
                                 "|Transform.__newindex|",
                                 "|FuzzKit.Apply|",
                                 "|FuzzBag:Add|",
                                 "|FuzzBag.count|"}) {
        EXPECT_NE(labels.find(expected), std::string::npos) << expected << " was not found to call";
    }
    EXPECT_GT(quits, 0);

    // The VM and the bindings still work.
    Time::SetTimeScale(1);
    EXPECT_EQ(lua_gettop(L), 0);
    ASSERT_TRUE(RunLua(env, R"(
        local after = moon.SceneObject('AfterFuzz')
        after.transform.localPosition = moon.Vector3(1, 2, 3) + moon.Vector3(1, 1, 1)
        assert(after.transform.localPosition == moon.Vector3(2, 3, 4))
        assert(rawequal(moon.SceneObject.Find('AfterFuzz'), after))
        local ok, message = pcall(after.SetActive, 5)
        assert(not ok and message:find('SceneObject:SetActive', 1, true), message)
        moon.Object.DestroyImmediate(after)
        assert(moon.IsNull(after))
    )"));
    env.FullGc();
    EXPECT_GT(env.errorCount(), 0) << "failing callbacks were reported, and the bindings that called them went on";
}

}  // namespace
}  // namespace moon
