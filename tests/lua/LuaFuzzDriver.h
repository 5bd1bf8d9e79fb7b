#pragma once
// The fuzz driver every binding fuzz shares: Lua with its own linear congruential
// generator (a seed gives the same calls on every run; member names are sorted before
// use because table order depends on the VM's string hash seed). FuzzSetup finds every
// callable under `moon` (static functions and constructors, methods through obj[name]
// and with a random self, property reads and writes, metamethods, the class tables' own
// metamethods); FuzzBatch calls random ones with random arguments, each inside pcall,
// one in ten inside a coroutine; FuzzReport counts.
//
// The arguments are nil, booleans, integers at the edges of every width, floats
// including NaN and infinities, strings from empty to long and binary, tables that
// misbehave when printed, functions (some of which call back into a random binding,
// some of which clear themselves: they make the call that handed them over again with
// nil in their place, then fail), threads, foreign userdata, and bound objects of every
// class, live, destroyed, or finalized by hand.
//
// Every call leaves garbage with a finalizer behind, so collection steps inside the
// bindings (while an argument is converted, while a result is built) run script code
// that destroys a random object or one of the host's objects by name, reassigns a
// random field, or makes a random call. FuzzReport counts those finalizers and the
// callbacks that cleared themselves too.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Time.h"
#include "lua/LuaEnv.h"
#include "LuaTestSupport.h"

namespace moon::test {

inline constexpr const char* FUZZ_DRIVER = R"lua(
-- The driver reads bound classes' members through the whole debug library, which the
-- scripts it stands for do not get (LoadFuzzDriver provides it).
local debug = FuzzDebug
FuzzDebug = nil
local unpack = table.unpack
local seed = 0

-- A 64-bit LCG (Lua integers wrap); the high bits are the random ones.
local function rand(n)
  seed = seed * 6364136223846793005 + 1442695040888963407
  return (seed >> 33) % n
end
local function pick(list) return list[rand(#list) + 1] end
local calls = {}
local assignments = {}   -- the calls that write a field
local HOST_OBJECTS = {}  -- names of objects the host made, which scripts may find and destroy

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
-- Stands for a callback that clears itself; FuzzBatch makes one for the call at hand.
local SELF_CLEARING = setmetatable({}, {__name = 'SelfClearing'})
local FUNCTIONS = {function() end, function() error('callback failed') end, function(...) return ... end,
  print, error, coroutine.yield, reenter, reenter, SELF_CLEARING, SELF_CLEARING}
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

-- Calls found during the batches (a class whose first instance a call brought in), made
-- before any random pick, so one found late is still made.
local fresh = {}

local function addCall(label, run)
  local call = {label = label, run = run, count = 0, ok = 0}
  calls[#calls + 1] = call
  fresh[#fresh + 1] = call
  if label:sub(-1) == '=' then assignments[#assignments + 1] = call end
end

-- The call being made and the self it chose, for a callback that clears itself.
local site = nil

local function selfOf(name, forced)
  if forced ~= nil then return forced end
  local list = instancesOf[name]
  local self
  if rand(10) == 0 or not list then self = randomValue() else self = pick(list) end
  if site and site.self == nil then site.self = self end
  return self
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
    addCall(name .. ':' .. m, function(a, n, forced)
      if forced == nil and rand(4) == 0 then return fn(randomValue(), unpack(a, 1, n)) end
      local self = selfOf(name, forced)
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
    addCall(name .. '.' .. g .. '=', function(a, n, forced) selfOf(name, forced)[g] = a[1] end)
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
  addCall(name .. '[key]=', function(a, n, forced) selfOf(name, forced)[a[1]] = a[2] end)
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

-- What a finalizer does while a call runs (the driver's own steps stay undisturbed),
-- a few levels deep at most.
local calling = false
local mutations, clears = 0, 0
local function mutate()
  if not calling or depth >= 3 then return end
  depth = depth + 1
  mutations = mutations + 1
  local r = rand(4)
  if r == 0 then
    local object = randomObject()
    if object ~= nil then pcall(moon.Object.DestroyImmediate, object) end
  elseif r == 1 and #HOST_OBJECTS > 0 then
    local found = moon.SceneObject.Find(pick(HOST_OBJECTS))
    if found ~= nil then pcall(moon.Object.DestroyImmediate, found) end
  elseif r == 2 and #assignments > 0 then
    pcall(pick(assignments).run, {randomValue(), randomValue()}, 2)
  else
    pcall(pick(calls).run, {randomValue()}, 1)
  end
  depth = depth - 1
end
local FINALIZER = {__gc = mutate}

-- A callback for `call` that makes the call again with nil in its own place, on the
-- same self, then fails.
local function selfClearing(call, args, n, slot, at)
  return function()
    local again = {unpack(args, 1, n)}
    again[slot] = nil
    clears = clears + 1
    pcall(call.run, again, n, at.self)
    error('a callback that cleared itself')
  end
end

function FuzzSetup(seedValue, foreign, hostObjects)
  seed = seedValue
  for _, name in ipairs(hostObjects or {}) do HOST_OBJECTS[#HOST_OBJECTS + 1] = name end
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
  -- What setup found is picked at random like the rest.
  fresh = {}
  return #calls
end

function FuzzBatch(count)
  refreshCore()
  for _ = 1, count do
    local call = table.remove(fresh, 1) or calls[rand(#calls) + 1]
    local n = rand(5)
    local args = {}
    local at = {}
    local example = call.example
    if example and rand(3) == 0 then
      -- Arguments a call took a callback with before, the callbacks now clearing themselves.
      n = example.n
      for k = 1, n do
        args[k] = example[k]
        if type(args[k]) == 'function' then args[k] = selfClearing(call, args, n, k, at) end
      end
    else
      for k = 1, n do
        args[k] = randomValue()
        if args[k] == SELF_CLEARING then args[k] = selfClearing(call, args, n, k, at) end
      end
    end
    setmetatable({}, FINALIZER)
    local ok, result
    site = at
    calling = true
    if rand(10) == 0 then
      -- Inside a coroutine: callbacks then run on the main thread while this one waits.
      local co = coroutine.create(call.run)
      ok, result = coroutine.resume(co, args, n)
      if #OTHERS < 40 then OTHERS[#OTHERS + 1] = co end
    else
      ok, result = pcall(call.run, args, n)
    end
    site = nil
    calling = false
    call.count = call.count + 1
    if ok then
      call.ok = call.ok + 1
      if type(result) == 'userdata' then learn(result) end
      for k = 1, n do
        if type(args[k]) == 'function' then call.example = {n = n, unpack(args, 1, n)} end
      end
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
         table.concat(classNames, ' '), mutations, clears
end
)lua";

struct FuzzRun {
    std::int64_t seed = 0;
    int batches = 0;
    int callsPerBatch = 0;
    std::vector<std::string> hostObjects{};  // names of the host's scene objects the scripts may destroy
};

// Runs the driver in `env`, which then offers FuzzSetup, FuzzBatch and FuzzReport.
inline testing::AssertionResult LoadFuzzDriver(LuaEnv& env) {
    OpenFullDebug(env, "FuzzDebug");
    return RunLua(env, FUZZ_DRIVER);
}

// Loads the driver into `env`, finds the callables and runs the batches, stepping the
// engine, calling `betweenFrames` and ticking the VM after each. Fatal failures end it.
inline void RunFuzz(LuaEnv& env, Engine& engine, const FuzzRun& run,
                    const std::function<void(int batch)>& betweenFrames = {}) {
    ASSERT_TRUE(LoadFuzzDriver(env));

    // A userdata no binding made, as large as a box, so only its contents tell it apart.
    lua_State* L = env.state();
    void* foreign = lua_newuserdatauv(L, 256, 0);
    std::memset(foreign, 0xab, 256);
    LuaRef foreignRef = LuaRef::FromStack(L, -1);
    lua_pop(L, 1);

    auto callables = env.Global<int(std::int64_t, LuaRef, std::vector<std::string>)>("FuzzSetup")
                         .TryCall(run.seed, foreignRef, run.hostObjects);
    ASSERT_TRUE(callables) << callables.error().Full();
    EXPECT_GT(*callables, 100);

    auto batch = env.Global<void(int)>("FuzzBatch");
    for (int b = 0; b < run.batches; ++b) {
        auto done = batch.TryCall(run.callsPerBatch);
        ASSERT_TRUE(done) << "the driver itself failed in batch " << b << ": " << done.error().Full();
        ASSERT_EQ(lua_gettop(L), 0);
        // A script may set any time scale; frames stay finite whatever it is, but a frame of
        // a huge scale runs the most fixed steps a frame may, which only slows the run.
        Time::SetTimeScale(1);
        // The frame runs the destroys the scripts asked for; a callback a script handed
        // over is called the way a subsystem calls its listeners, after the call that kept it.
        engine.Step(1.0 / 60.0);
        if (betweenFrames) betweenFrames(b);
        env.Tick();
        if (b % 10 == 9) env.FullGc();
    }
}

}  // namespace moon::test
