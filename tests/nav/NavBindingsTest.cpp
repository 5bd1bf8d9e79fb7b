// The block map as the scripts reach it: moon.AStar on the program's instance, with
// its overloads chosen by argument types, moon.MapCell values, the enumerations, and
// the functional "astar" module on the same grid.

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "lua/LuaEnv.h"
#include "lua/LuaFuzzDriver.h"
#include "lua/LuaTestSupport.h"
#include "nav/AStar.h"
#include "nav/AstarModule.h"
#include "nav/NavBindings.h"

namespace moon {
namespace {

// Runs Lua chunks against the bindings and checks their answers on a small known grid. SetUp
// registers both entry points in env, then loads the grid into the one AStar instance they share,
// so a load made through either is seen by the other. That instance outlives a test: the module
// test leaves a 2 by 1 grid behind, which is why the grid is loaded afresh each time. The last
// test drops the fixture and throws random calls at the same bindings over a larger grid.
class NavBindingsTest : public testing::Test {
protected:
    void SetUp() override {
        BindNav(env);
        env.AddBuiltin("astar", &luaopen_astar);
        // Row 1 is a wall with a gap at its east end; (3, 3) is green, (0, 3) a hiding place.
        ASSERT_TRUE(AStar::Instance().LoadBlockText("5,4,00000111100000040030", 1001));
    }
    LuaEnv env;
};

TEST_F(NavBindingsTest, ScriptsAskTheInstance) {
    // Cells are 0.5 wide and indexed row by row: x = 100 is clamped to column 4, z = 1.2 falls in
    // row 2, and 2 * 5 + 4 gives 14. A cell's position is its centre, so (1, 2) is at (1.5 * 0.5,
    // 2.5 * 0.5) = (0.75, 1.25). MapCell arguments are judged by their own blockType, not by the
    // grid, so (9, 9) passes although it lies outside. MapCell coordinates are cut toward zero, so
    // -2.7 becomes -2.
    EXPECT_TRUE(test::RunLua(env, R"lua(
        local astar = moon.AStar.Instance
        assert(astar.Width == 5 and astar.Height == 4)
        assert(moon.BlockType.grep == 4 and moon.SeekStatus.auto_run == 1)
        local run = moon.SeekStatus.run
        assert(astar:IsBlock(0, 1, run) and not astar:IsBlock(4, 1, run))
        assert(astar:IsBlock(moon.Vector3(0.2, 0, 0.7), run))
        assert(astar:IsBlock(moon.BlockType.blue, moon.SeekStatus.auto_run))
        assert(not astar:IsBlock(moon.MapCell(9, 9), run))  -- by the cell's own type
        local idx, x, z = astar:GetIdx(moon.Vector3(100, 0, 1.2))
        assert(idx == 14 and x == 4 and z == 2, idx .. " " .. x .. " " .. z)
        assert(astar:GetIdx(moon.MapCell(1, 2)) == 11 and astar:GetIdx(1, 2) == 11)
        assert(astar:GetVector3Pos(1, 2) == moon.Vector3(0.75, 0, 1.25))
        local corners = astar:GetVector3Positions(1, 2, 0.5)
        assert(#corners == 4 and corners[3] == moon.Vector3(1, 0.5, 1.5))
        assert(astar:GetIdxWidth() == 0.5)
        assert(astar:IsSafetyArea(moon.Vector3(1.6, 0, 1.6)) and astar:IsHidingPlace(moon.Vector3(0.1, 0, 1.6)))

        local cells = astar:GetPath(moon.MapCell(0, 0), moon.MapCell(0, 2), run)
        assert(#cells >= 2 and cells[#cells] == moon.MapCell(0, 2), tostring(cells[#cells]))
        local pairs = astar:GetPath(moon.Vector3(0.1, 0, 0.1), moon.Vector3(0.1, 0, 1.1), run)
        assert(#pairs == #cells and pairs[#pairs][1] == 0 and pairs[#pairs][2] == 2)
        assert(astar:GetPath(moon.MapCell(1, 1), moon.MapCell(1, 1), run) == nil)

        assert(astar:GetNearestDisBlockPos(moon.MapCell(9, 9), run) == moon.MapCell(9, 9))
        local wall = moon.MapCell(2, 1)
        wall.blockType = moon.BlockType.red
        assert(astar:GetNearestDisBlockPos(wall, run) == moon.MapCell(2, 2))  -- (0, 1) is the first ray
        assert(astar:GetNearestDisBlockPos(7, run) == moon.Vector3(1.25, 0, 1.25))
        assert(astar:GetNearestDisBlockPos(2, 1, run) == moon.Vector3(1.25, 0, 1.25))
        local push = astar:GetJoystickPath(0, 0, moon.MapCell(1, 0))
        assert(push[1] == 4 and push[2] == 0)
        assert(moon.MapCell(1.9, -2.7) == moon.MapCell(1, -2))
        assert(tostring(moon.MapCell(2, 3) + moon.MapCell(1, 1) * 2) == "(4, 5)")
    )lua"));
}

TEST_F(NavBindingsTest, TheModuleAnswersInPlainValues) {
    // The wall in row 1 blocks the straight line from (0, 0) to (0, 3), while row 0 is open along
    // its length. Outside cells count as blocked, yet nearest brings (-3, 0) back to (0, 0). The
    // second load is refused because 2 by 2 needs four cells and gets two. The last line reads the
    // width through the other binding, which shows that both work on one grid.
    EXPECT_TRUE(test::RunLua(env, R"lua(
        local astar = require("astar")
        local w, h = astar.size()
        assert(w == 5 and h == 4)
        assert(astar.blocked(1, 1) and not astar.blocked(4, 1) and astar.blocked(-1, 0))
        assert(astar.through(0, 0, 4, 0) and not astar.through(0, 0, 0, 3))
        local path = astar.path(0, 0, 0, 2)
        assert(path[#path][1] == 0 and path[#path][2] == 2)
        for _, p in ipairs(path) do assert(not astar.blocked(p[1], p[2])) end
        assert(astar.path(0, 0, 0, 0) == nil)
        local x, y = astar.nearest(1, 1)
        assert(x == 1 and y == 2, x .. "," .. y)
        x, y = astar.nearest(-3, 0)
        assert(x == 0 and y == 0, x .. "," .. y)
        assert(astar.load("2,1,00", 7) and select(1, astar.size()) == 2)
        assert(not astar.load("2,2,00"))
        assert(moon.AStar.Instance.Width == 2)
    )lua"));
    // A fractional coordinate must raise a Lua error rather than be rounded to a cell.
    EXPECT_NE(test::ErrorText(env, "require('astar').path(0, 0, 1.5, 0)"), "(no error)");
}

// Targets as far off the grid as a 32-bit cell goes, both ways: the distance estimate of
// such a search does not fit 32 bits. There is no way there.
TEST_F(NavBindingsTest, TargetsAtTheEdgesOfTheCellRangeFindNoPath) {
    EXPECT_TRUE(test::RunLua(env, R"lua(
        local astar = require("astar")
        for _, far in ipairs({-2147483647, -2147483648, 2147483647}) do
            assert(astar.path(0, 0, far, far) == nil)
            assert(astar.path(0, 0, far, 0) == nil)
            assert(moon.AStar.Instance:GetPath(moon.MapCell(0, 0), moon.MapCell(far, far), moon.SeekStatus.run) == nil)
        end
    )lua"));
}

TEST(NavBindingsFuzzTest, RandomCallsNeverBreakTheProcessOrTheVm) {
    // A grid with every type, so searches, rays and pushes meet walls, blue and edges.
    std::string cells;
    // Moving one column adds 7, which is 2 modulo 5, so the first row runs 0, 2, 4, 1, 3 and
    // repeats. The i / 24 term shifts the rows: the second starts at (168 + 1) % 5 = 4.
    for (int i = 0; i < 24 * 16; ++i) cells += static_cast<char>('0' + (i * 7 + i / 24) % 5);
    ASSERT_TRUE(AStar::Instance().LoadBlockText("24,16," + cells, 1));
    // The engine's own bindings come too; their Application.Quit must not end the test.
    Application::SetQuitHandler([](int) {});
    // The handler is static, so it is put back by a destructor, which also covers the early
    // returns below. Declared ahead of engine and env, restore is destroyed after them, and a quit
    // during their teardown still meets the harmless handler.
    struct Restore {
        ~Restore() { Application::SetQuitHandler(nullptr); }
    } restore;
    Engine engine;
    LuaEnv env;
    BindNav(env);
    // The fixed seed keeps the choice of calls repeatable; 100 batches of 1000 make 100,000 calls.
    test::RunFuzz(env, engine, {.seed = 20261224, .batches = 100, .callsPerBatch = 1000});
    // A fatal failure inside a helper returns only from that helper, so it has to be checked here
    // to stop the test.
    if (HasFatalFailure()) return;
    // The four results go to Lua globals, without local, because the Eval calls below run as
    // separate chunks.
    ASSERT_TRUE(test::RunLua(env, "total, succeeded, uncalled, labels = FuzzReport()"));
    EXPECT_EQ(test::Eval<std::string>(env, "uncalled"), "") << "every callable found was called";
    std::string labels = test::Eval<std::string>(env, "labels");
    // An empty uncalled list would also come from a search that found nothing, so these names
    // prove that the bindings were discovered. The bars make each match a whole label.
    for (const char* expected : {"|AStar:GetPath|", "|AStar:IsThrough|", "|AStar:GetJoystickPath|", "|MapCell()|"}) {
        EXPECT_NE(labels.find(expected), std::string::npos) << expected << " was not found to call";
    }
    // One ordinary call after the random ones shows that the VM and the instance still answer
    // properly.
    ASSERT_TRUE(test::RunLua(env, "assert(moon.AStar.Instance:GetIdxWidth() == 0.5)"));
}

}  // namespace
}  // namespace moon
