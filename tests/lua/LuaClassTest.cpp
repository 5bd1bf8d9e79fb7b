// Class binding as the scripts see it, on a small hierarchy of test classes: a shared
// object made by scripts (Counter), plain data copied in and out (Probe), static
// operations on every kind of value the layer converts (Kit), shared classes with a base
// (Shape, Square) and an engine component attached to a scene object (Blinker).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/MathTypes.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "lua/LuaClass.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFunction.h"
#include "LuaTestSupport.h"

namespace moon {
namespace {

using test::ErrorOf;
using test::ErrorText;
using test::Eval;
using test::RunLua;

// Sets its flag when destroyed: shows that a C++ frame a Lua error left was unwound.
struct Sentinel {
    // A reference, so the variable must outlive the frame being unwound. The one flag used here,
    // Counter::unwound, is static.
    bool& flag;
    ~Sentinel() { flag = true; }
};

// Shared object whose static counters let tests follow its lifetime: created rises with each
// construction from a name, alive also falls in the destructor. A copy would skip both increments
// and still lower alive, so the functions here hand out a shared_ptr or a reference.
struct Counter {
    explicit Counter(std::string name) : label(std::move(name)) {
        ++created;
        ++alive;
    }
    ~Counter() { --alive; }

    std::string label;
    int count = 0;
    static inline int created = 0;
    static inline std::atomic<int> alive = 0;
    static inline bool unwound = false;

    // The limit applies in this call alone: assigning count directly or lowering the limit leaves
    // the stored count as it is until the next Add. With count 3 and limit 4, Add(10) gives
    // min(13, 4) = 4.
    int Add(int n) {
        count = std::min(count + n, m_limit);
        return count;
    }
    // Ten times count, so a script that reads total can't be getting the plain count field by
    // mistake.
    [[nodiscard]] int total() const { return count * 10; }
    [[nodiscard]] int limit() const { return m_limit; }
    void SetLimit(int limit) { m_limit = limit; }
    [[nodiscard]] float Weigh(int items, float weight) const { return static_cast<float>(items) * weight; }
    // The sentinel stands before the throw, so unwound turns true only if the exception really
    // leaves through this frame's destructors.
    int Explode(std::string_view what) {
        Sentinel sentinel{unwound};
        throw std::runtime_error("counter " + label + " exploded: " + std::string(what));
    }

    // The constructor scripts reach by calling the class table. An absent name arrives as an empty
    // optional and becomes "unnamed".
    static std::shared_ptr<Counter> New(std::optional<std::string> name) {
        return std::make_shared<Counter>(name.value_or("unnamed"));
    }
    static std::shared_ptr<Counter> Make(std::string name, int count) {
        auto made = std::make_shared<Counter>(std::move(name));
        made->count = count;
        return made;
    }
    // Built on the first call and alive until the program ends, so it outlasts each test's Lua
    // state, and its count carries over from one test to the next. Once built, it also adds one to
    // alive for good.
    static Counter& Shared() {
        static Counter instance("shared");
        return instance;
    }
    // A C++ owner for an object made by a script. Being static it would outlast the test, so
    // TearDown releases it.
    static inline std::shared_ptr<Counter> held;
    static void Hold(std::shared_ptr<Counter> counter) { held = std::move(counter); }

private:
    int m_limit = 100;
};

// A free function can serve as a metamethod: the object comes in as its first parameter.
int CounterLength(const Counter& c) { return c.count; }

// A method written against the stack: a Lua error raised with a C++ frame below it.
int FailRaw(lua_State* L) {
    // Declared before the vector, so it is destroyed after it: a true flag means the strings have
    // been released as well.
    Sentinel sentinel{Counter::unwound};
    std::vector<std::string> heap(8, std::string(64, 'x'));  // ASan reports it if the frame is skipped
    // luaL_error doesn't return; the return statement only satisfies the signature. The message is
    // formatted into a Lua string before the frame is left, so it doesn't depend on the vector.
    return luaL_error(L, "raw failure with %d strings", static_cast<int>(heap.size()));
}

// Plain data without identity: scripts hold copies, and a result is a new value.
struct Probe {
    int id = 0;
    float weight = 0;
};

// Both arguments are optional, so moon.Probe() gives id 0 and weight 0.
Probe NewProbe(std::optional<int> id, std::optional<float> weight) { return {id.value_or(0), weight.value_or(0)}; }
// Bound as a method although it is a free function: self fills the first parameter. A probe of
// weight 2 with by = 3 gives a new one of weight 5 and the same id.
Probe Heavier(const Probe& p, float by) { return {p.id, p.weight + by}; }
// Takes its argument by value on purpose: the change to id must show in the result (1 becomes 101)
// and not in the caller's probe.
Probe Touched(Probe p) {
    p.id += 100;
    return p;
}

// The numbers are repeated by hand in the LuaEnum call in SetUp, so a change here needs the same
// change there.
enum class Speed { Stop = 0, Slow = 1, Fast = 2 };

// Area is virtual so that a call bound on the base can show which override ran: 0 here, side *
// side in Square.
struct Shape {
    virtual ~Shape() = default;
    [[nodiscard]] virtual float Area() const { return 0; }
    std::string name = "shape";
};
// Inherits name and adds Side, which is bound on Square alone. That gives the tests one member to
// find through the base and one that a plain Shape lacks.
struct Square : Shape {
    float side = 1;
    [[nodiscard]] float Area() const override { return side * side; }
    [[nodiscard]] float Side() const { return side; }
};
std::shared_ptr<Shape> NewShape() { return std::make_shared<Shape>(); }
// Sets the inherited name as well, so reading square.name shows that a base field works on the
// derived object.
std::shared_ptr<Square> NewSquare(float side) {
    auto square = std::make_shared<Square>();
    square->side = side;
    square->name = "square";
    return square;
}

// A component type defined by the test. AddTo returns a plain pointer and passes on no ownership:
// the component goes when its scene object is destroyed.
class Blinker : public Component {
public:
    int blinks = 0;
    void Blink() { ++blinks; }
    static Blinker* AddTo(SceneObject& object) { return object.AddComponent<Blinker>(); }
};

// Static operations, one per kind of value that crosses.
struct Kit {
    // Each of the three Op overloads starts its result with its own prefix, so the text tells
    // which one was chosen.
    static std::string OpInts(int a, int b) { return "ints:" + std::to_string(a + b); }
    static std::string OpVector(const Vector3& v) {
        return "vector:" + std::to_string(static_cast<int>(v.x + v.y + v.z));
    }
    static std::string OpText(const std::string& text) { return "text:" + text; }
    // The Kind overloads ignore the value: just the choice between them is tested.
    static std::string KindInteger(long long) { return "integer"; }
    static std::string KindFloat(double) { return "float"; }
    static std::string KindText(std::string_view) { return "text"; }

    // The tuple reaches Lua as two results. std::stof stops at the first character it can't use,
    // so success also needs used == text.size(): "2.5" uses 3 of 3 characters. "2.5x" would give
    // false with 2.5, while "nope" makes stof throw and gives false with 0.
    static std::tuple<bool, float> Parse(std::string_view text) {
        try {
            std::size_t used = 0;
            float value = std::stof(std::string(text), &used);
            return {used == text.size(), value};
        } catch (const std::exception&) {
            return {false, 0.0f};
        }
    }

    // What the last Reverse received, copied before the reversal, so a test can check the way in
    // separately from the way out.
    static inline std::vector<std::uint8_t> lastBytes;
    static std::vector<std::uint8_t> Reverse(std::vector<std::uint8_t> bytes) {
        lastBytes = bytes;
        std::reverse(bytes.begin(), bytes.end());
        return bytes;
    }
    // Takes a span where Reverse takes a vector, so the conversion to a view of bytes is covered
    // too.
    static int CountZeros(std::span<const std::uint8_t> bytes) {
        return static_cast<int>(std::count(bytes.begin(), bytes.end(), 0));
    }

    static std::vector<int> Doubled(const std::vector<int>& values) {
        std::vector<int> doubled;
        for (int v : values) doubled.push_back(2 * v);
        return doubled;
    }
    // Splits at spaces and drops empty pieces. In "  one two  three " the first two spaces give
    // space == at and are skipped, then "one" is cut from 2 to 5 and at moves to 6. Without a
    // further space the end of the text closes the last word, and at then lies past the size,
    // which ends the loop.
    static std::vector<std::string> Words(std::string_view text) {
        std::vector<std::string> words;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t space = text.find(' ', at);
            if (space == std::string_view::npos) space = text.size();
            if (space > at) words.emplace_back(text.substr(at, space - at));
            at = space + 1;
        }
        return words;
    }
    // Point i lies at x = i, so the third point, line[3] in Lua, has x = 2. Zero or a negative
    // count gives an empty list.
    static std::vector<Vector3> Line(int points) {
        std::vector<Vector3> line;
        for (int i = 0; i < points; ++i) line.push_back({static_cast<float>(i), 0, 0});
        return line;
    }

    // Tests whether times is present, not whether it is nonzero: a passed 0 would still add " x0".
    static std::string Greet(std::optional<std::string> name, std::optional<int> times) {
        std::string line = "hello, " + name.value_or("stranger");
        if (times) line += " x" + std::to_string(*times);
        return line;
    }

    // Returns -1 when there is no callback, which keeps that case apart from an empty list with a
    // callback, which returns 0.
    static int Each(const std::vector<int>& values, LuaFunction<void(int)> each) {
        if (!each) return -1;
        for (int v : values) each(v);
        return static_cast<int>(values.size());
    }
    // Keeps a Lua function beyond the call that passed it. It is static and refers into the
    // fixture's Lua state, so TearDown clears it while that state still exists.
    static inline LuaFunction<std::string(int)> later;
    static void Later(LuaFunction<std::string(int)> callback) { later = std::move(callback); }

    // Everything but Stop gives Fast, so Fast stays Fast.
    static Speed Faster(Speed speed) { return speed == Speed::Stop ? Speed::Slow : Speed::Fast; }

    // Takes the base by reference, so the virtual call shows whether the object came through
    // whole: a Square of side 3 must give 9.
    static float AreaOf(const Shape& shape) { return shape.Area(); }
    static std::string ComponentName(const Component& component) { return component.name(); }
    // Returns its argument under the static type Component*, so the binding has to find the
    // object's own class by itself to give the script the right userdata.
    static Component* AsComponent(Component* component) { return component; }

    // The order of parameters matters to the test: head is already a converted string when the
    // conversion of count fails.
    static std::string Joined(std::string head, int count) { return head + std::to_string(count); }
};

class LuaClassTest : public testing::Test {
protected:
    void SetUp() override {
        Counter::unwound = false;
        Counter::created = 0;
        LuaClass<Counter>(env, "Counter")
            .Constructor<&Counter::New>()
            .Static<&Counter::Make>("Make")
            .Static<&Counter::Hold>("Hold")
            .Instance<&Counter::Shared>()
            .Field<&Counter::created>("created")
            .ReadOnlyField<&Counter::alive>("alive")
            .Field<&Counter::count>("count")
            .Field<&Counter::label>("label")
            .Property<&Counter::total>("total")
            .Property<&Counter::limit, &Counter::SetLimit>("limit")
            .Method<&Counter::Add>("Add")
            .Method<&Counter::Weigh>("Weigh")
            .Method<&Counter::Explode>("Explode")
            .Method<void()>("FailRaw", &FailRaw)
            .Meta<&CounterLength>("__len");
        LuaClass<Probe>(env, "Probe")
            .Constructor<&NewProbe>()
            .Field<&Probe::id>("id")
            .Field<&Probe::weight>("weight")
            .Method<&Heavier>("Heavier")
            .Static<&Touched>("Touched");
        LuaClass<Shape>(env, "Shape").Constructor<&NewShape>().Method<&Shape::Area>("Area").Field<&Shape::name>("name");
        LuaClass<Square>(env, "Square").Base<Shape>().Constructor<&NewSquare>().Method<&Square::Side>("Side");
        LuaClass<Blinker>(env, "Blinker")
            .Base<Component>()
            .Static<&Blinker::AddTo>("AddTo")
            .Method<&Blinker::Blink>("Blink")
            .Field<&Blinker::blinks>("blinks");
        LuaEnum(env, "Speed", {{"Stop", 0}, {"Slow", 1}, {"Fast", 2}});
        LuaClass<Kit>(env, "Kit")
            .Static<&Kit::OpInts, &Kit::OpVector, &Kit::OpText>("Op")
            .Static<&Kit::KindInteger, &Kit::KindFloat, &Kit::KindText>("Kind")
            .Static<&Kit::Parse>("Parse")
            .Static<&Kit::Reverse>("Reverse")
            .Static<&Kit::CountZeros>("CountZeros")
            .Static<&Kit::Doubled>("Doubled")
            .Static<&Kit::Words>("Words")
            .Static<&Kit::Line>("Line")
            .Static<&Kit::Greet>("Greet")
            .Static<&Kit::Each>("Each")
            .Static<&Kit::Later>("Later")
            .Static<&Kit::Faster>("Faster")
            .Static<&Kit::AreaOf>("AreaOf")
            .Static<&Kit::ComponentName>("ComponentName")
            .Static<&Kit::AsComponent>("AsComponent")
            .Static<&Kit::Joined>("Joined");
        ASSERT_TRUE(RunLua(env, "c = moon.Counter('main')"));
    }
    void TearDown() override {
        Kit::later = {};
        Counter::held.reset();
    }

    // Declared before env, so the engine is built first and destroyed last, and the Lua state
    // doesn't outlive it.
    Engine engine;
    LuaEnv env;
};

// Steps build on each other: count goes from 0 to 5 to 7 through Add, and is then overwritten with
// 40 through the field.
TEST_F(LuaClassTest, MethodsStaticsAndFields) {
    EXPECT_EQ(Eval<int>(env, "c:Add(5)"), 5);
    EXPECT_EQ(Eval<int>(env, "c:Add(2)"), 7);
    EXPECT_EQ(Eval<int>(env, "c.count"), 7);
    EXPECT_EQ(Eval<std::string>(env, "c.label"), "main");
    EXPECT_EQ(Eval<int>(env, "#c"), 7) << "a metamethod bound with Meta";

    ASSERT_TRUE(RunLua(env, "c.count = 40\nc.label = 'renamed'"));
    EXPECT_EQ(Eval<int>(env, "c.count"), 40);
    EXPECT_EQ(Eval<std::string>(env, "c.label"), "renamed");

    EXPECT_EQ(Eval<int>(env, "moon.Counter.Make('made', 12).count"), 12);
    EXPECT_EQ(Eval<std::string>(env, "moon.Counter().label"), "unnamed");
    // Three constructions: 'main' in SetUp, 'made' through Make, and the unnamed one just before.
    EXPECT_EQ(Eval<int>(env, "moon.Counter.created"), 3);
    ASSERT_TRUE(RunLua(env, "moon.Counter.created = 100"));
    EXPECT_EQ(Counter::created, 100) << "a static field writes the C++ variable";
    // Compared with the variable and not with a fixed number: the two temporary counters above are
    // garbage by now, and when Lua collects them is not settled.
    EXPECT_EQ(Eval<int>(env, "moon.Counter.alive"), Counter::alive.load());

    EXPECT_TRUE(Eval<LuaRef>(env, "c.noSuchMember").empty()) << "an unknown member reads as nil";
    EXPECT_TRUE(Eval<LuaRef>(env, "moon.Counter.noSuchStatic").empty());
}

TEST_F(LuaClassTest, PropertiesWithAndWithoutSetter) {
    // Count becomes 3, hence a total of 30 below. With the limit then set to 4, adding 10 stops at
    // 4.
    ASSERT_TRUE(RunLua(env, "c:Add(3)"));
    EXPECT_EQ(Eval<int>(env, "c.total"), 30);
    EXPECT_EQ(Eval<int>(env, "c.limit"), 100);
    ASSERT_TRUE(RunLua(env, "c.limit = 4\nc:Add(10)"));
    EXPECT_EQ(Eval<int>(env, "c.count"), 4) << "the setter reached C++";

    // Three refusals on an object and three on the class table, whose messages say "static" and
    // name the class with its moon prefix. Methods and Instance are refused like names that don't
    // exist.
    struct Case {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"c.total = 1", "Counter has no writable member 'total'"},
        {"c.Add = 1", "Counter has no writable member 'Add'"},
        {"c.invented = 1", "Counter has no writable member 'invented'"},
        {"moon.Counter.alive = 1", "moon.Counter has no writable static member 'alive'"},
        {"moon.Counter.Instance = c", "moon.Counter has no writable static member 'Instance'"},
        {"moon.Counter.invented = 1", "moon.Counter has no writable static member 'invented'"},
    };
    // The c inside a chunk is the script's global Counter, not this loop's variable. ErrorText
    // gives the message without the script position that ErrorOf keeps.
    for (const auto& c : cases) EXPECT_EQ(ErrorText(env, c.chunk), c.message) << c.chunk;
    // Still 4 * 10: the refused writes changed nothing.
    EXPECT_EQ(Eval<int>(env, "c.total"), 40);
}

TEST_F(LuaClassTest, InstanceIsTheOneCppObject) {
    // The object outlives the fixture, so without this a repeated run in the same process would
    // start from the count left by the last one.
    Counter::Shared().count = 0;
    ASSERT_TRUE(RunLua(env, "moon.Counter.Instance:Add(2)\nmoon.Counter.Instance:Add(3)"));
    EXPECT_EQ(Counter::Shared().count, 5);
    EXPECT_TRUE(Eval<bool>(env, "moon.Counter.Instance == moon.Counter.Instance"));
    EXPECT_FALSE(Eval<bool>(env, "moon.Counter.Instance == c"));
}

TEST_F(LuaClassTest, SharedObjectsLiveWhileLuaOrCppHoldsThem) {
    // Already includes c, and the shared instance if an earlier test built it, so the checks below
    // are relative to this value.
    int before = Counter::alive.load();
    // Both variables are local, so once the chunk ends Lua no longer reaches either object. Only
    // Counter::held keeps 'kept' alive.
    ASSERT_TRUE(
        RunLua(env, "local kept = moon.Counter('kept')\nmoon.Counter.Hold(kept)\nlocal lost = moon.Counter('lost')"));
    EXPECT_EQ(Counter::alive.load(), before + 2);
    env.FullGc();
    EXPECT_EQ(Counter::alive.load(), before + 1) << "the one only Lua held is gone";
    ASSERT_TRUE(Counter::held);
    EXPECT_EQ(Counter::held->label, "kept");
    // The full collection has already dropped Lua's share, so this releases the last owner and the
    // object dies at once.
    Counter::held.reset();
    EXPECT_EQ(Counter::alive.load(), before);
}

TEST_F(LuaClassTest, OverloadsAreChosenByArgumentTypes) {
    struct Case {
        const char* call;
        const char* result;
    } chosen[] = {
        {"moon.Kit.Op(1, 2)", "ints:3"},
        {"moon.Kit.Op(2.0, 3)", "ints:5"},  // a float with an integer value is an integer
        {"moon.Kit.Op(moon.Vector3(1, 2, 3))", "vector:6"},
        {"moon.Kit.Op('abc')", "text:abc"},
        {"moon.Kit.Op('')", "text:"},
    };
    for (const auto& c : chosen) EXPECT_EQ(Eval<std::string>(env, c.call), c.result) << c.call;

    // The message lists the types actually passed, and an explicit nil counts: Op(1) reports
    // (number), Op(1, nil) reports (number, nil). Op(1) also shows that choosing an overload
    // doesn't turn a number into text, although Greet, which has no overloads, accepts 42 as a
    // string.
    struct Failure {
        const char* call;
        const char* message;
    } failures[] = {
        {"moon.Kit.Op()", "no overload of 'Kit.Op' takes ()"},
        {"moon.Kit.Op(1.5, 2)", "no overload of 'Kit.Op' takes (number, number)"},
        {"moon.Kit.Op(1)", "no overload of 'Kit.Op' takes (number)"},
        {"moon.Kit.Op(1, 2, 3)", "no overload of 'Kit.Op' takes (number, number, number)"},
        {"moon.Kit.Op(1, nil)", "no overload of 'Kit.Op' takes (number, nil)"},
        {"moon.Kit.Op(true)", "no overload of 'Kit.Op' takes (boolean)"},
        {"moon.Kit.Op(moon.Probe())", "no overload of 'Kit.Op' takes (Probe)"},
        {"moon.Kit.Op(moon.Vector3(), 1)", "no overload of 'Kit.Op' takes (Vector3, number)"},
        {"moon.Kit.Op({}, 'x')", "no overload of 'Kit.Op' takes (table, string)"},
    };
    for (const auto& f : failures) EXPECT_EQ(ErrorText(env, f.call), f.message) << f.call;

    // An integer parameter takes a float only when its value is an integer, so a float
    // overload further down the list gets every other number.
    struct Kind {
        // Lua source placed between the brackets of the call. The operator ^ yields a float, so
        // 2^53 tests a whole float that fits the integer type, while 2^63 is one above
        // math.maxinteger and must go to the float overload. Infinities and 0/0 have no integer
        // value at all.
        const char* argument;
        const char* kind;
    } kinds[] = {
        {"1", "integer"},
        {"-7", "integer"},
        {"1.0", "integer"},
        {"2^53", "integer"},
        {"1.5", "float"},
        {"-0.25", "float"},
        {"2^63", "float"},
        {"-2^64", "float"},
        {"math.huge", "float"},
        {"-math.huge", "float"},
        {"0/0", "float"},
        {"math.maxinteger", "integer"},
        {"math.mininteger", "integer"},
        {"'12'", "text"},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(Eval<std::string>(env, std::string("moon.Kit.Kind(") + k.argument + ")"), k.kind) << k.argument;
    }
}

TEST_F(LuaClassTest, ErrorsOfBoundCallsCarryTheScriptLine) {
    EXPECT_EQ(ErrorOf(env, "local first = 1\nc:Weigh(first, 'x')"),
              "test:2: bad argument #2 to 'Counter:Weigh' (number expected, got string)");
    EXPECT_EQ(ErrorOf(env, "\n\nmoon.Kit.Op(true)"), "test:3: no overload of 'Kit.Op' takes (boolean)");
    EXPECT_EQ(ErrorOf(env, "\nc:Explode('here')"), "test:2: Counter:Explode: counter main exploded: here");
}

TEST_F(LuaClassTest, WrongArgumentsAndSelfNameTheCallAndTheTypes) {
    // Argument numbers leave out self, so in c:Weigh(1, 'x') the string is #2. Calling with a dot
    // moves the first argument into self, as c.Weigh(1, 2) shows. A number that isn't whole
    // reports "integer expected", any other wrong type "number expected". The last message is
    // Lua's own: a Shape has no Side, so nil is called.
    struct Case {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"c:Weigh(1, 'x')", "bad argument #2 to 'Counter:Weigh' (number expected, got string)"},
        {"c:Weigh('x', 1)", "bad argument #1 to 'Counter:Weigh' (number expected, got string)"},
        {"c:Weigh(1.5, 1)", "bad argument #1 to 'Counter:Weigh' (integer expected, got number)"},
        {"c:Weigh(1)", "bad argument #2 to 'Counter:Weigh' (number expected, got no value)"},
        {"c:Weigh(1, nil)", "bad argument #2 to 'Counter:Weigh' (number expected, got nil)"},
        {"c:Weigh(1, moon.Vector3())", "bad argument #2 to 'Counter:Weigh' (number expected, got Vector3)"},
        {"c.Weigh(1, 2)", "bad self for 'Counter:Weigh' (Counter expected, got number)"},
        {"c.Weigh(nil, 1, 2)", "bad self for 'Counter:Weigh' (Counter expected, got nil)"},
        {"c.Weigh({}, 1, 2)", "bad self for 'Counter:Weigh' (Counter expected, got table)"},
        {"c.Weigh(moon.Probe(), 1, 2)", "bad self for 'Counter:Weigh' (Counter expected, got Probe)"},
        {"c.Weigh(moon.Square(2), 1, 2)", "bad self for 'Counter:Weigh' (Counter expected, got Square)"},
        {"moon.Probe().Heavier(c, 1)", "bad self for 'Probe:Heavier' (Probe expected, got Counter)"},
        {"c.count = 'many'", "bad value for 'Counter.count' (number expected, got string)"},
        {"c.limit = 1.5", "bad value for 'Counter.limit' (integer expected, got number)"},
        {"c.label = {}", "bad value for 'Counter.label' (string expected, got table)"},
        {"moon.Counter.created = 'x'", "bad value for 'Counter.created' (number expected, got string)"},
        {"moon.Counter.Make(1)", "bad argument #2 to 'Counter.Make' (number expected, got no value)"},
        {"moon.Counter({})", "bad argument #1 to 'Counter()' (string expected, got table)"},
        {"moon.Kit.Reverse({})", "bad argument #1 to 'Kit.Reverse' (string expected, got table)"},
        {"moon.Kit.Doubled('1, 2')", "bad argument #1 to 'Kit.Doubled' (table expected, got string)"},
        {"moon.Kit.Greet({})", "bad argument #1 to 'Kit.Greet' (string expected, got table)"},
        {"moon.Kit.Faster('Fast')", "bad argument #1 to 'Kit.Faster' (number expected, got string)"},
        {"moon.Kit.Each({1}, 5)", "bad argument #2 to 'Kit.Each' (function expected, got number)"},
        {"moon.Kit.AreaOf(moon.Vector3())", "bad argument #1 to 'Kit.AreaOf' (Shape expected, got Vector3)"},
        {"moon.Kit.ComponentName(c)", "bad argument #1 to 'Kit.ComponentName' (Component expected, got Counter)"},
        {"moon.Square(1).Side(moon.Shape())", "bad self for 'Square:Side' (Square expected, got Shape)"},
        {"moon.Shape():Side()", "attempt to call a nil value (method 'Side')"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorText(env, c.chunk), c.message) << c.chunk;
    // None of the failed calls left a value on the stack.
    EXPECT_EQ(lua_gettop(env.state()), 0);
}

// A Lua integer has 64 bits; a parameter of fewer takes only the values it can hold.
TEST_F(LuaClassTest, IntegersBeyondTheParametersRangeAreArgumentErrors) {
    struct Case {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"moon.Kit.Joined('x', 2^31)",
         "bad argument #2 to 'Kit.Joined' (integer 2147483648 out of range -2147483648..2147483647)"},
        {"moon.Kit.Joined('x', -2^31 - 1)",
         "bad argument #2 to 'Kit.Joined' (integer -2147483649 out of range -2147483648..2147483647)"},
        {"moon.Kit.Joined('x', 1 << 32)",
         "bad argument #2 to 'Kit.Joined' (integer 4294967296 out of range -2147483648..2147483647)"},
        {"c:Weigh(math.maxinteger, 1)",
         "bad argument #1 to 'Counter:Weigh' (integer 9223372036854775807 out of range -2147483648..2147483647)"},
        {"c.count = 2^40", "bad value for 'Counter.count' (integer 1099511627776 out of range -2147483648..2147483647)"},
        {"moon.Kit.Faster(1 << 33)",
         "bad argument #1 to 'Kit.Faster' (integer 8589934592 out of range -2147483648..2147483647)"},
        {"moon.Kit.Doubled({1, 2^32})",
         "bad argument #2 to 'Kit.Doubled' (integer 4294967296 out of range -2147483648..2147483647)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorText(env, c.chunk), c.message) << c.chunk;
    EXPECT_EQ(Eval<std::string>(env, "moon.Kit.Joined('x', 2^31 - 1)"), "x2147483647");
    EXPECT_EQ(Eval<std::string>(env, "moon.Kit.Joined('x', -2^31)"), "x-2147483648");
    EXPECT_EQ(ErrorText(env, "moon.Kit.Op(2^31, 1)"), "no overload of 'Kit.Op' takes (number, number)")
        << "an integer out of range fits no overload";
    EXPECT_EQ(ErrorText(env, "c['with\\0nul'] = 1"), std::string("Counter has no writable member 'with\0nul'", 41))
        << "a message with a NUL byte is kept whole";
}

// #t of a table with holes is any border, as large as 2^40 with forty-one entries: a
// list is read up to its first nil, and never sized by #t alone.
TEST_F(LuaClassTest, AListIsReadUpToItsFirstNilWhateverItsLength) {
    ASSERT_TRUE(RunLua(env, R"(
        -- Built by a constructor, so the keys stay in the hash part, where #t searches
        -- by doubling.
        local entries = {}
        for k = 0, 40 do entries[#entries + 1] = '[' .. (1 << k) .. '] = ' .. (1 << k) end
        sparse = load('return {' .. table.concat(entries, ', ') .. '}')()
        assert(#sparse == 1 << 40, #sparse)
        local doubled = moon.Kit.Doubled(sparse)
        assert(#doubled == 2 and doubled[1] == 2 and doubled[2] == 4, #doubled)
        assert(#moon.Kit.Doubled({1, nil, 3}) == 1)
    )"));
}

TEST_F(LuaClassTest, CppExceptionsBecomeLuaErrorsAfterTheFrameUnwound) {
    struct Case {
        const char* chunk;
        const char* message;
        // Whether the called function holds a Sentinel. Joined has none, so its flag has to stay
        // false.
        bool unwinds;
    } cases[] = {
        {"c:Explode('on purpose')", "Counter:Explode: counter main exploded: on purpose", true},
        {"c:FailRaw()", "raw failure with 8 strings", true},
        // The first argument is converted (a heap string) before the second fails; the
        // sanitizer's leak check holds the unwinding of that conversion.
        {"moon.Kit.Joined(string.rep('long text ', 100), 'x')",
         "bad argument #2 to 'Kit.Joined' (number expected, got string)", false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, or the true left by one case would hide a missing unwind in the
        // next.
        Counter::unwound = false;
        std::string message = ErrorOf(env, c.chunk);
        // A search and not a comparison, since ErrorOf puts the script position in front of the
        // message.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.chunk << ": " << message;
        EXPECT_EQ(Counter::unwound, c.unwinds) << c.chunk;
    }
    EXPECT_TRUE(Eval<bool>(env, "pcall(c.Explode, c, 'x') == false"));
    // The count is still 0 after the failures, so adding 1 gives 1.
    EXPECT_EQ(Eval<int>(env, "c:Add(1)"), 1) << "the object and the VM work on";
}

TEST_F(LuaClassTest, OutputParametersComeBackAsExtraResults) {
    // Counts the results with select because an assignment to two names would silently drop a
    // third.
    ASSERT_TRUE(RunLua(env,
                       "n = select('#', moon.Kit.Parse('2.5'))\nok, value = moon.Kit.Parse('2.5')\n"
                       "bad, zero = moon.Kit.Parse('nope')"));
    EXPECT_EQ(Eval<int>(env, "n"), 2);
    EXPECT_TRUE(Eval<bool>(env, "ok"));
    EXPECT_FLOAT_EQ(Eval<float>(env, "value"), 2.5f);
    EXPECT_FALSE(Eval<bool>(env, "bad"));
    EXPECT_FLOAT_EQ(Eval<float>(env, "zero"), 0.0f);
}

TEST_F(LuaClassTest, ByteArraysAreLuaStringsBothWays) {
    std::string everyByte;
    // Runs downwards on an int, as an unsigned byte would never fall below 0. The last byte is 0,
    // so the reversed string starts with a zero, and a conversion that stops at a terminator would
    // lose everything.
    for (int b = 255; b >= 0; --b) everyByte += static_cast<char>(b);
    struct Case {
        const char* name;
        const char* literal;
        // The same bytes as the Lua literal describes. The case with embedded zeros needs its
        // explicit length 5, because a string built from the literal alone would end at the first
        // zero.
        std::string bytes;
    } cases[] = {
        {"empty", "''", ""},
        {"embedded zeros", "'a\\0b\\0\\0'", std::string("a\0b\0\0", 5)},
        {"every byte value",
         "(function() local t = {} for b = 255, 0, -1 do t[#t + 1] = string.char(b) end "
         "return table.concat(t) end)()",
         everyByte},
    };
    for (const auto& c : cases) {
        std::string reversed(c.bytes.rbegin(), c.bytes.rend());
        EXPECT_EQ(Eval<std::string>(env, std::string("moon.Kit.Reverse(") + c.literal + ")"), reversed) << c.name;
        // Checks what C++ received. Without it, two mistakes in the conversions, one in each
        // direction, could cancel out in the result.
        EXPECT_EQ(Kit::lastBytes, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end())) << c.name;
        EXPECT_EQ(Eval<int>(env, std::string("#moon.Kit.Reverse(") + c.literal + ")"), static_cast<int>(c.bytes.size()))
            << c.name;
        EXPECT_EQ(Eval<int>(env, std::string("moon.Kit.CountZeros(") + c.literal + ")"),
                  std::count(c.bytes.begin(), c.bytes.end(), '\0'))
            << c.name;
    }
}

TEST_F(LuaClassTest, ListsAreOneBasedTablesBothWays) {
    ASSERT_TRUE(RunLua(env, R"(
        doubled = moon.Kit.Doubled({1, 2, 3})
        words = moon.Kit.Words('  one two  three ')
        empty = moon.Kit.Doubled({})
        line = moon.Kit.Line(3)
    )"));
    EXPECT_EQ(Eval<int>(env, "#doubled"), 3);
    EXPECT_EQ(Eval<std::string>(env, "table.concat(doubled, ',')"), "2,4,6");
    EXPECT_TRUE(Eval<LuaRef>(env, "doubled[0]").empty()) << "lists start at 1";
    EXPECT_EQ(Eval<std::string>(env, "table.concat(words, '|')"), "one|two|three");
    EXPECT_EQ(Eval<int>(env, "#empty"), 0);
    EXPECT_EQ(Eval<std::string>(env, "type(empty)"), "table");
    EXPECT_FLOAT_EQ(Eval<float>(env, "line[3].x"), 2.0f);
    // One wrong element fails the whole call. Just the part about the types is compared.
    EXPECT_NE(ErrorOf(env, "moon.Kit.Doubled({1, 'two'})").find("number expected, got string"), std::string::npos);
}

TEST_F(LuaClassTest, OptionalParametersTakeNilOrNothing) {
    // A nil holds its place, so Greet(nil, 2) still passes 2 as times.
    struct Case {
        const char* call;
        const char* result;
    } cases[] = {
        {"moon.Kit.Greet()", "hello, stranger"},
        {"moon.Kit.Greet(nil)", "hello, stranger"},
        {"moon.Kit.Greet(nil, 2)", "hello, stranger x2"},
        {"moon.Kit.Greet('ann')", "hello, ann"},
        {"moon.Kit.Greet('ann', nil)", "hello, ann"},
        {"moon.Kit.Greet('ann', 3)", "hello, ann x3"},
        {"moon.Kit.Greet(42)", "hello, 42"},  // a number is taken as its text, as Lua's string functions do
    };
    for (const auto& c : cases) EXPECT_EQ(Eval<std::string>(env, c.call), c.result) << c.call;
}

TEST_F(LuaClassTest, CallbacksAreLuaFunctionsAndNilMeansNone) {
    // Each adds 1 + 2 + 3 = 6 through a function and 4 through a table with __call, which counts
    // as a function too, so sum ends at 10. The last two calls differ in passing nil or nothing
    // and must act alike.
    ASSERT_TRUE(RunLua(env, R"(
        sum = 0
        ran = moon.Kit.Each({1, 2, 3}, function(v) sum = sum + v end)
        viaTable = moon.Kit.Each({4}, setmetatable({}, {__call = function(_, v) sum = sum + v end}))
        withNil = moon.Kit.Each({1}, nil)
        withNothing = moon.Kit.Each({1})
        moon.Kit.Later(function(n) return 'later:' .. n end)
    )"));
    EXPECT_EQ(Eval<int>(env, "ran"), 3);
    EXPECT_EQ(Eval<int>(env, "viaTable"), 1);
    EXPECT_EQ(Eval<int>(env, "sum"), 10);
    EXPECT_EQ(Eval<int>(env, "withNil"), -1);
    EXPECT_EQ(Eval<int>(env, "withNothing"), -1);
    EXPECT_EQ(Kit::later(7), "later:7") << "a callback kept by C++ and called after the script returned";
    ASSERT_TRUE(RunLua(env, "moon.Kit.Later(nil)"));
    EXPECT_TRUE(Kit::later.empty());
    // Calling an empty LuaFunction raises nothing and gives the default value of its result type,
    // here an empty string.
    EXPECT_EQ(Kit::later(7), "");
}

TEST_F(LuaClassTest, EnumerationsAreTablesOfIntegers) {
    EXPECT_EQ(Eval<int>(env, "moon.Speed.Fast"), 2);
    EXPECT_EQ(Eval<std::string>(env, "math.type(moon.Speed.Slow)"), "integer");
    EXPECT_TRUE(Eval<bool>(env, "moon.Kit.Faster(moon.Speed.Stop) == moon.Speed.Slow"));
    EXPECT_TRUE(Eval<bool>(env, "moon.Kit.Faster(moon.Speed.Slow) == moon.Speed.Fast"));
    // A plain integer is accepted where the enumeration is expected, and 2 is Fast, which stays
    // Fast.
    EXPECT_EQ(Eval<int>(env, "moon.Kit.Faster(2)"), 2);
}

// The class table's metatable is open to scripts, so they can call its __call
// themselves, with anything or with nothing at all.
TEST_F(LuaClassTest, AConstructorCalledThroughTheMetatableDirectlyKeepsItsFrame) {
    test::OpenFullDebug(env, "FullDebug");
    ASSERT_TRUE(RunLua(env, R"(
        local construct = getmetatable(moon.Probe).__call
        returning = {}
        FullDebug.sethook(function() returning[#returning + 1] = debug.getinfo(2, 'f').func end, 'r')
        made = construct()
        FullDebug.sethook()
        madeFromOther = construct('not the class table', 7)
    )"));
    EXPECT_EQ(Eval<int>(env, "made.id"), 0);
    // When the constructor returned, its own stack slot still held it, not its result.
    EXPECT_TRUE(Eval<bool>(env, "rawequal(returning[#returning], getmetatable(moon.Probe).__call)"));
    EXPECT_EQ(Eval<int>(env, "madeFromOther.id"), 7);
    EXPECT_EQ(lua_gettop(env.state()), 0);
}

TEST_F(LuaClassTest, ValueTypesAreCopiedInAndOut) {
    // The order matters: a.weight is changed last, so b keeps 2 + 3 = 5 only if it shares nothing
    // with a.
    ASSERT_TRUE(RunLua(env, R"(
        a = moon.Probe(1, 2)
        b = a:Heavier(3)
        touched = moon.Probe.Touched(a)
        a.weight = 9
    )"));
    EXPECT_EQ(Eval<int>(env, "a.id"), 1) << "the C++ function changed its own copy";
    EXPECT_FLOAT_EQ(Eval<float>(env, "a.weight"), 9.0f);
    EXPECT_FLOAT_EQ(Eval<float>(env, "b.weight"), 5.0f) << "b was copied out before a changed";
    EXPECT_EQ(Eval<int>(env, "touched.id"), 101);
    EXPECT_FALSE(Eval<bool>(env, "rawequal(a, b)"));
    EXPECT_EQ(Eval<int>(env, "moon.Probe().id"), 0);
}

TEST_F(LuaClassTest, DerivedObjectsAreAcceptedWhereTheBaseIsExpected) {
    // Create makes the object findable by name, which is how the script gets hold of it.
    auto& object = SceneObject::Create("Lamp");
    ASSERT_TRUE(RunLua(env, R"(
        lamp = moon.SceneObject.Find('Lamp')
        blinker = moon.Blinker.AddTo(lamp)
        blinker:Blink()
        blinker:Blink()
        square = moon.Square(3)
    )"));
    // Looks the component up from the C++ side, so the two Blink calls are checked on the real
    // object and not just through Lua.
    auto* blinker = object.GetComponent<Blinker>();
    ASSERT_NE(blinker, nullptr);
    EXPECT_EQ(blinker->blinks, 2);
    EXPECT_EQ(Eval<int>(env, "blinker.blinks"), 2);

    // Members of Component and Object on the derived userdata.
    EXPECT_EQ(Eval<std::string>(env, "blinker.name"), "Lamp");
    EXPECT_TRUE(Eval<bool>(env, "blinker.enabled"));
    // The same id on both sides shows that the userdata stands for this very component.
    EXPECT_EQ(Eval<int>(env, "blinker.instanceId"), blinker->instanceId());
    EXPECT_TRUE(Eval<bool>(env, "rawequal(blinker.sceneObject, lamp)"));
    // GetComponent takes a class name as text and must return the same userdata as the transform
    // property.
    EXPECT_TRUE(Eval<bool>(env, "rawequal(blinker:GetComponent('Transform'), lamp.transform)"));
    EXPECT_TRUE(Eval<bool>(env, "rawequal(lamp:GetComponent('Blinker'), blinker)"));
    ASSERT_TRUE(RunLua(env, "blinker.enabled = false"));
    EXPECT_FALSE(blinker->enabled());

    // The derived userdata where C++ takes the base, and a base pointer coming back as
    // the object's own (most derived) class.
    EXPECT_EQ(Eval<std::string>(env, "moon.Kit.ComponentName(blinker)"), "Lamp");
    EXPECT_TRUE(Eval<bool>(env, "rawequal(moon.Kit.AsComponent(blinker), blinker)"));
    // Cuts the leading letters out of the text, so the check depends on the class name and not on
    // what follows it.
    EXPECT_EQ(Eval<std::string>(env, "tostring(moon.Kit.AsComponent(lamp.transform)):match('^%a+')"), "Transform");
    // Sharing the base isn't enough: a Transform is a Component but no Blinker.
    EXPECT_EQ(ErrorText(env, "blinker.Blink(lamp.transform)"),
              "bad self for 'Blinker:Blink' (Blinker expected, got Transform)");

    // Shared classes: the base's method dispatches to the derived object.
    EXPECT_FLOAT_EQ(Eval<float>(env, "square:Area()"), 9.0f);
    EXPECT_FLOAT_EQ(Eval<float>(env, "moon.Kit.AreaOf(square)"), 9.0f);
    EXPECT_FLOAT_EQ(Eval<float>(env, "square:Side()"), 3.0f);
    EXPECT_EQ(Eval<std::string>(env, "square.name"), "square");
    EXPECT_FLOAT_EQ(Eval<float>(env, "moon.Kit.AreaOf(moon.Shape())"), 0.0f);
}

TEST_F(LuaClassTest, AnEngineObjectIsOneUserdata) {
    SceneObject::Create("Tree");
    // Table keys are compared by raw identity, without __eq, so the lookup with a fresh Find below
    // works only if both calls return the same userdata.
    ASSERT_TRUE(RunLua(env, R"(
        a = moon.SceneObject.Find('Tree')
        b = moon.SceneObject.Find('Tree')
        keyed = {[a] = 'found by key'}
    )"));
    EXPECT_TRUE(Eval<bool>(env, "a == b"));
    EXPECT_TRUE(Eval<bool>(env, "rawequal(a, b)"));
    EXPECT_TRUE(Eval<bool>(env, "rawequal(a.transform, b.transform)"));
    EXPECT_TRUE(Eval<bool>(env, "rawequal(a.transform.sceneObject, a)"));
    EXPECT_EQ(Eval<std::string>(env, "keyed[moon.SceneObject.Find('Tree')]"), "found by key");
    EXPECT_FALSE(Eval<bool>(env, "a == moon.SceneObject('Other')"));
    EXPECT_FALSE(Eval<bool>(env, "a == a.transform")) << "an object and its component are two objects";

    // Once scripts let go of the userdata a new one stands for the object, still one at a time.
    ASSERT_TRUE(RunLua(env, "a, b, keyed = nil, nil, nil"));
    env.FullGc();
    EXPECT_TRUE(Eval<bool>(env, "rawequal(moon.SceneObject.Find('Tree'), moon.SceneObject.Find('Tree'))"));
}

TEST_F(LuaClassTest, ADestroyedEngineObjectRaisesAClearError) {
    // The reference dangles after DestroyImmediate, and the test doesn't use it from there on.
    auto& doomed = SceneObject::Create("Doomed");
    Blinker::AddTo(doomed);
    // The script must fetch the transform and the blinker now, since a destroyed object raises an
    // error when asked for them. The second object, live, gives calls a valid self while their
    // argument is a destroyed one.
    ASSERT_TRUE(RunLua(env, R"(
        doomed = moon.SceneObject.Find('Doomed')
        doomedTransform = doomed.transform
        doomedBlinker = doomed:GetComponent('Blinker')
        live = moon.SceneObject('Live')
    )"));
    // Makes sure that the true expected further down comes from the destruction.
    ASSERT_FALSE(Eval<bool>(env, "moon.IsNull(doomed)"));
    SceneObject::DestroyImmediate(&doomed);

    // A destroyed self and a destroyed argument have different messages. The member is named by
    // the class that binds it and the object by its own class, so reading enabled on the blinker
    // reports 'Component.enabled' and a Blinker.
    struct Case {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"return doomed.name", "'SceneObject.name' called on a SceneObject that has been destroyed"},
        {"doomed.name = 'x'", "'SceneObject.name' called on a SceneObject that has been destroyed"},
        {"doomed:SetActive(true)", "'SceneObject:SetActive' called on a SceneObject that has been destroyed"},
        {"return doomedTransform.localPosition",
         "'Transform.localPosition' called on a Transform that has been destroyed"},
        {"doomedBlinker:Blink()", "'Blinker:Blink' called on a Blinker that has been destroyed"},
        {"return doomedBlinker.enabled", "'Component.enabled' called on a Blinker that has been destroyed"},
        {"moon.Object.DestroyImmediate(doomed)",
         "bad argument #1 to 'Object.DestroyImmediate' (the SceneObject has been destroyed)"},
        {"live.transform:SetParent(doomedTransform)",
         "bad argument #1 to 'Transform:SetParent' (the Transform has been destroyed)"},
        {"moon.SceneObject('Child', doomedTransform)",
         "bad argument #2 to 'SceneObject()' (the Transform has been destroyed)"},
        {"moon.Kit.ComponentName(doomedBlinker)",
         "bad argument #1 to 'Kit.ComponentName' (the Blinker has been destroyed)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorText(env, c.chunk), c.message) << c.chunk;
    // Unlike the members above, tostring and == still work on a destroyed object and raise no
    // error.
    EXPECT_EQ(Eval<std::string>(env, "tostring(doomed)"), "SceneObject (destroyed)");
    EXPECT_TRUE(Eval<bool>(env, "doomed == doomed"));

    // Null means nil or a destroyed engine object. Lua's false, 0 and an empty table are values,
    // and so are objects that don't belong to the engine.
    struct NullCase {
        const char* value;
        bool isNull;
    } nulls[] = {
        {"nil", true},
        {"doomed", true},
        {"doomedTransform", true},
        {"doomedBlinker", true},
        {"live", false},
        {"live.transform", false},
        {"moon.Vector3()", false},
        {"c", false},
        {"0", false},
        {"false", false},
        {"{}", false},
    };
    for (const auto& n : nulls) {
        EXPECT_EQ(Eval<bool>(env, std::string("moon.IsNull(") + n.value + ")"), n.isNull) << n.value;
    }
    // A missing argument counts as nil.
    EXPECT_TRUE(Eval<bool>(env, "moon.IsNull()"));
}

}  // namespace
}  // namespace moon
