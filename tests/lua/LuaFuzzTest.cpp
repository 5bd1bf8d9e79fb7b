// Every function the engine's bindings give scripts, and a kit of the conversions they
// do not use, called a hundred thousand times with random arguments (LuaFuzzDriver.h);
// the run passes when the process is still alive (the sanitizers stop it at the first
// memory or undefined-behaviour error) and the VM works afterwards.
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
#include "LuaFuzzDriver.h"
#include "LuaTestSupport.h"

namespace moon {
namespace {

using test::Eval;
using test::RunFuzz;
using test::RunLua;

// The two counts multiply to the total the report is checked against, 100 * 1000 = 100000, and the
// bounds on successful calls are fractions of the same product, so changing either one moves those
// checks with it.
constexpr int BATCHES = 100;
constexpr int CALLS_PER_BATCH = 1000;
// A constant rather than a clock value, so every run hands the driver the same seed.
constexpr std::int64_t SEED = 20240611;

// Conversions the engine's classes do not use, bound for the fuzz alone: containers,
// bytes, optionals, several results, any value, callbacks called at once (which may
// call back into any binding) and kept for later, a shared object, an enumeration.
enum class FuzzMode { Off = 0, On = 1, Auto = 2 };

struct FuzzBag {
    explicit FuzzBag(std::string name) : label(std::move(name)) {}
    std::string label;
    std::vector<int> values;
    // Past 1000 values an add is dropped without an error, so random calls on one bag cannot grow
    // it without end, and the copy All returns stays small.
    void Add(int v) {
        if (values.size() < 1000) values.push_back(v);
    }
    [[nodiscard]] int Count() const { return static_cast<int>(values.size()); }
    [[nodiscard]] std::vector<int> All() const { return values; }
};

struct FuzzKit {
    // Static, so a callback outlives the bound call that passed it in; the test calls it later
    // from C++ and must empty it before the VM closes.
    static inline LuaFunction<void(std::string)> kept;

    // The wide accumulator matters because random integers may be extreme: two values of
    // 2147483647 sum to 4294967294, which would overflow an int.
    static long long Sum(const std::vector<int>& values) {
        long long sum = 0;
        for (int v : values) sum += v;
        return sum;
    }
    static std::vector<std::string> Split(std::string_view text) {
        std::vector<std::string> parts;
        std::size_t at = 0;
        // The test is <= so that a trailing comma still yields its empty last part: "a," gives
        // "a", then at is 2, equal to the size, and "" follows. Empty text gives one empty part.
        // After 1000 parts the rest of the text is ignored.
        while (at <= text.size() && parts.size() < 1000) {
            std::size_t comma = text.find(',', at);
            // With no comma left the part runs to the end, and at becomes size + 1, which ends the
            // loop.
            if (comma == std::string_view::npos) comma = text.size();
            parts.emplace_back(text.substr(at, comma - at));
            at = comma + 1;
        }
        return parts;
    }
    static std::map<std::string, int> Count(const std::vector<std::string>& words) {
        std::map<std::string, int> counts;
        // A word not seen before starts at 0, so "a", "b", "a" gives a = 2 and b = 1.
        for (const auto& w : words) ++counts[w];
        return counts;
    }
    static std::unordered_map<int, double> Halves(const std::unordered_map<int, double>& values) {
        std::unordered_map<int, double> halves;
        for (const auto& [k, v] : values) halves[k] = v / 2;
        return halves;
    }
    static std::vector<std::uint8_t> Reversed(std::vector<std::uint8_t> bytes) {
        // Reverse iterators do not convert to bytes, so the braces pick the range constructor and
        // not a two-element list.
        return {bytes.rbegin(), bytes.rend()};
    }
    static int Zeros(std::span<const std::uint8_t> bytes) {
        int zeros = 0;
        for (auto b : bytes) zeros += b == 0;
        return zeros;
    }
    static std::tuple<bool, double, std::string> Describe(std::optional<double> value) {
        if (!value) return {false, 0, "none"};
        // std::to_string writes six decimals, so 0.5 comes back as true, 0.5, "0.500000".
        return {true, *value, std::to_string(*value)};
    }
    static std::optional<int> Half(std::optional<int> value) {
        // Compared with 0 and not with 1, because -3 % 2 is -1 in C++; negative odd numbers give
        // no value as well.
        if (!value || *value % 2 != 0) return std::nullopt;
        return *value / 2;
    }
    static std::vector<std::vector<int>> Grid(int width, int height) {
        // Widened before multiplying, since 100000 * 100000 does not fit an int. Negative sizes
        // are refused first: as vector lengths they would turn into huge unsigned ones.
        if (width < 0 || height < 0 || static_cast<long long>(width) * height > 4096) {
            throw std::invalid_argument("grid too large");
        }
        // Height is the outer length: Grid(3, 2) gives two rows of three ones.
        return std::vector<std::vector<int>>(height, std::vector<int>(width, 1));
    }
    // An empty function answers -1, which a callback may also return itself.
    static int Apply(LuaFunction<int(int)> fn, int value) { return fn ? fn(value) : -1; }
    static std::string Each(const std::vector<std::string>& items, LuaFunction<std::string(std::string)> fn) {
        std::string joined;
        for (const auto& item : items) joined += fn(item);
        return joined;
    }
    // Replaces the callback kept before; once no copy shares it, its Lua value is released at the
    // VM's next Tick, not here.
    static void Keep(LuaFunction<void(std::string)> fn) { kept = std::move(fn); }
    static LuaRef Echo(LuaRef value) { return value; }
    // Scripts may pass any integer as an enumeration value, not only the labelled ones.
    static FuzzMode Next(FuzzMode mode) {
        if (mode == FuzzMode::Off) return FuzzMode::On;
        // Auto and every unlabelled value, 7 for example, end up at Off.
        return mode == FuzzMode::On ? FuzzMode::Auto : FuzzMode::Off;
    }
    static std::string NameOf(const Component& component) { return component.name(); }
    static std::shared_ptr<FuzzBag> NewBag(std::optional<std::string> name) {
        // Only a missing name becomes "bag"; an empty string that was passed in stays empty.
        return std::make_shared<FuzzBag>(name.value_or("bag"));
    }
    // Tells no bag (-1) from an empty one (0).
    static int BagCount(std::shared_ptr<FuzzBag> bag) { return bag ? bag->Count() : -1; }
};

void BindFuzzKit(LuaEnv& env) {
    LuaClass<FuzzBag>(env, "FuzzBag")
        .Constructor<&FuzzKit::NewBag>()
        .Field<&FuzzBag::label>("label")
        .Property<&FuzzBag::Count>("count")
        .Method<&FuzzBag::Add>("Add")
        .Method<&FuzzBag::All>("All");
    // These numbers repeat the FuzzMode enumerators by hand, so a change to one needs the same
    // change in the other.
    LuaEnum(env, "FuzzMode", {{"Off", 0}, {"On", 1}, {"Auto", 2}});
    // The name Reversed is bound to two functions, one taking bytes and one taking a list of
    // integers, so a single script name covers both argument types.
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
    RunFuzz(env, engine,
            {.seed = SEED, .batches = BATCHES, .callsPerBatch = CALLS_PER_BATCH, .hostObjects = {"FuzzRoot", "FuzzChild"}},
            [](int batch) { FuzzKit::kept("between frames " + std::to_string(batch)); });
    if (HasFatalFailure()) return;
    lua_State* L = env.state();

    ASSERT_TRUE(RunLua(env, "total, succeeded, uncalled, labels, classes, mutations, clears = FuzzReport()"));
    EXPECT_GT(Eval<int>(env, "mutations"), 1000) << "finalizers ran inside the calls";
    EXPECT_GT(Eval<int>(env, "clears"), 10) << "callbacks cleared themselves";
    EXPECT_EQ(Eval<int>(env, "total"), BATCHES * CALLS_PER_BATCH);
    int succeeded = Eval<int>(env, "succeeded");
    EXPECT_GT(succeeded, BATCHES * CALLS_PER_BATCH / 10) << "most calls fail, but not all";
    EXPECT_LT(succeeded, BATCHES * CALLS_PER_BATCH * 9 / 10);
    EXPECT_EQ(Eval<std::string>(env, "uncalled"), "") << "every callable found was called";
    EXPECT_EQ(Eval<std::string>(env, "classes"), "SceneObject Transform Vector2 Vector3 Quaternion FuzzBag OptionData Material");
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
