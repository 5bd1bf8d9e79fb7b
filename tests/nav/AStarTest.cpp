// The block map and its search on small grids drawn in the tests, and every scenario of
// a real benchmark map: the walkability rules, the straight line, the search's
// tie-breaking, diagonal and blue-cell rules, nearest free cells and joystick pushes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Console.h"
#include "nav/AStar.h"
#include "nav/MovingAi.h"

namespace moon {
namespace {

// Block data of rows drawn top to bottom as y = 0, 1, … ('0'…'4' the cell types).
std::string Grid(std::initializer_list<std::string_view> rows) {
    std::string cells;
    for (std::string_view row : rows) cells += row;
    return std::to_string(rows.begin()->size()) + "," + std::to_string(rows.size()) + "," + cells;
}

std::vector<MapCell> PathOf(AStar& astar, MapCell start, MapCell end) {
    const std::vector<MapCell>* path = astar.GetPath(start, end, SeekStatus::run);
    return path ? *path : std::vector<MapCell>{};
}

std::string Text(const std::vector<MapCell>& path) {
    std::string text;
    for (const MapCell& cell : path) text += "(" + std::to_string(cell._x) + "," + std::to_string(cell._y) + ")";
    return text;
}

class AStarTest : public testing::Test {
protected:
    std::vector<std::string> errors;
    ScopedConsoleSubscription console{[this](const ConsoleLine& line) {
        if (line.kind == ConsoleKind::Error) errors.push_back(line.text);
    }};
    AStar astar;
};

TEST_F(AStarTest, BlockDataSizesTheGridOrIsRefusedWhole) {
    ASSERT_TRUE(astar.LoadBlockText("3,2,012340", 7));
    EXPECT_EQ(astar.Width(), 3);
    EXPECT_EQ(astar.Height(), 2);
    EXPECT_EQ(astar.CellLen, 6);
    EXPECT_EQ(astar.MapId(), 7);
    EXPECT_EQ(astar.Cells()[astar.GetIdx(0, 1)].blockType, static_cast<int>(BlockType::green));
    EXPECT_EQ(astar.Cells()[astar.GetIdx(2, 1)]._x, 2);
    EXPECT_EQ(astar.Cells()[astar.GetIdx(2, 1)]._y, 1);

    struct Case {
        std::string_view data;
        std::string_view error;
    };
    const Case refused[] = {
        {"3,2,01234", "阻挡宽高和数据数不匹配! width:3 height:2 length: 5"},
        {"3,2,0123400", "阻挡宽高和数据数不匹配! width:3 height:2 length: 7"},
        {"-2,-3,012340", "阻挡宽高和数据数不匹配! width:-2 height:-3 length: 6"},
        {"3,x,012340", "block data is not \"width,height,cells\": the size is not two integers"},
        {"012340", "block data is not \"width,height,cells\""},
    };
    for (const Case& c : refused) {
        errors.clear();
        EXPECT_FALSE(astar.LoadBlockText(c.data, 8)) << c.data;
        EXPECT_EQ(errors, std::vector<std::string>{std::string(c.error)}) << c.data;
        EXPECT_EQ(astar.Width(), 3) << c.data;
        EXPECT_EQ(astar.MapId(), 7) << c.data;
    }
    errors.clear();
    EXPECT_FALSE(astar.BlockLoadedCb(nullptr, 9));
    EXPECT_EQ(errors, std::vector<std::string>{"找不到阻挡资源!"});
    // 'A' is 0x41: its low four bits make a wall; a trailing line break is no cell.
    ASSERT_TRUE(astar.LoadBlockText("2,1,A0\n", 10));
    EXPECT_TRUE(astar.IsBlock(0, 0, SeekStatus::run));
    EXPECT_FALSE(astar.IsBlock(1, 0, SeekStatus::run));
}

TEST_F(AStarTest, WalkabilityByTypeSeekAndPosition) {
    struct Case {
        std::int32_t type;
        bool run;
        bool autoRun;
    };
    const Case cases[] = {{0, false, false}, {1, true, true},  {2, false, true}, {3, false, false},
                          {4, false, false}, {5, true, true},  {15, true, true}, {-1, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(AStar::IsBlock(c.type, SeekStatus::run), c.run) << c.type;
        EXPECT_EQ(AStar::IsBlock(c.type, SeekStatus::auto_run), c.autoRun) << c.type;
        EXPECT_TRUE(AStar::IsBlock(c.type, static_cast<SeekStatus>(2))) << c.type;
    }
    ASSERT_TRUE(astar.LoadBlockText(Grid({"0000", "0340"}), 1));
    // East of the last column is outside, never the first cell of the next row.
    EXPECT_TRUE(astar.IsBlock(4, 0, SeekStatus::run));
    EXPECT_TRUE(astar.IsBlock(Vector3{2.1f, 0, 0.1f}, SeekStatus::run));
    EXPECT_FALSE(astar.IsBlock(Vector3{1.9f, 0, 0.1f}, SeekStatus::run));
    EXPECT_TRUE(astar.IsBlock(-1, 0, SeekStatus::run));
    EXPECT_TRUE(astar.IsBlock(0, 2, SeekStatus::run));
    // World (0.6, 0.7) is cell (1, 1), green; (1.0, 0.5) is cell (2, 1), a hiding place.
    EXPECT_TRUE(astar.IsSafetyArea(Vector3{0.6f, 0, 0.7f}));
    EXPECT_FALSE(astar.IsSafetyArea(Vector3{1.0f, 0, 0.5f}));
    EXPECT_TRUE(astar.IsHidingPlace(Vector3{1.0f, 0, 0.5f}));
    EXPECT_FALSE(astar.IsHidingPlace(Vector3{-5.0f, 0, 0.5f}));
    // Huge and non-finite positions lie off the grid.
    EXPECT_TRUE(astar.IsBlock(Vector3{3e9f, 0, 0}, SeekStatus::run));
    EXPECT_TRUE(astar.IsBlock(Vector3{NAN, 0, 0}, SeekStatus::run));
}

TEST_F(AStarTest, StraightLineTestsTheStartAndNeverTheEnd) {
    ASSERT_TRUE(astar.LoadBlockText(Grid({"00000", "00100", "00002"}), 1));
    struct Case {
        MapCell start;
        MapCell end;
        SeekStatus seek;
        bool through;
    };
    const Case cases[] = {
        {{0, 0}, {4, 0}, SeekStatus::run, true},
        {{0, 1}, {4, 1}, SeekStatus::run, false},       // the wall at (2, 1)
        {{0, 1}, {2, 1}, SeekStatus::run, true},        // the end itself is not tested
        {{2, 1}, {4, 1}, SeekStatus::run, false},       // the start is
        {{0, 0}, {4, 2}, SeekStatus::run, false},       // x-major through (2, 1)
        {{4, 2}, {0, 2}, SeekStatus::run, true},
        {{4, 2}, {0, 2}, SeekStatus::auto_run, false},  // blue start under automatic movement
        {{0, 0}, {1, 2}, SeekStatus::run, true},        // y-major
        {{3, 0}, {3, 0}, SeekStatus::run, false},       // a cell to itself
        {{0, 0}, {2147483647, 0}, SeekStatus::run, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(astar.IsThrough(c.start, c.end, c.seek), c.through) << Text({c.start, c.end});
    }
}

TEST_F(AStarTest, PlainSightIsOneWaypointAndStartEqualToTargetIsAbsent) {
    ASSERT_TRUE(astar.LoadBlockText(Grid({"00000", "00000", "00000"}), 1));
    EXPECT_EQ(Text(PathOf(astar, {0, 0}, {4, 2})), "(4,2)");
    EXPECT_EQ(astar.GetPath(MapCell(2, 1), MapCell(2, 1), SeekStatus::run), nullptr);
    auto pairs = astar.GetPath(Vector3{0.1f, 0, 0.1f}, Vector3{2.3f, 0, 1.2f}, SeekStatus::run);
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs, (std::vector<AStar::CellXY>{{4, 2}}));
    // Positions off the grid are clamped onto its edge cells.
    pairs = astar.GetPath(Vector3{-3, 0, -3}, Vector3{30, 0, 30}, SeekStatus::run);
    ASSERT_TRUE(pairs);
    EXPECT_EQ(*pairs, (std::vector<AStar::CellXY>{{4, 2}}));
}

TEST_F(AStarTest, ATargetBehindBlueIsSearchedForEvenUnderRun) {
    ASSERT_TRUE(astar.LoadBlockText(Grid({"0020000", "0020000", "0020000"}), 1));
    // The straight line is judged under automatic movement, which blue stops, so the
    // search runs; it crosses the strip, which the player may walk.
    const std::vector<MapCell>* path = astar.GetPath(MapCell(0, 1), MapCell(6, 1), SeekStatus::run);
    ASSERT_NE(path, nullptr);
    EXPECT_GT(path->size(), 1u);
    EXPECT_EQ(path->back(), MapCell(6, 1));
    EXPECT_EQ(path->back().blockType, 0);
}

TEST_F(AStarTest, ADiagonalIsJudgedByTheTwoCellsBeyondTheNeighbour) {
    // Blue everywhere: no straight line is ever free under automatic movement, so each
    // step of the search shows in the path.
    struct Case {
        std::string_view name;
        std::string data;
        std::string_view path;
    };
    const Case cases[] = {
        {"free", Grid({"222", "222", "222"}), "(1,1)"},
        {"between blocked", Grid({"212", "222", "222"}), "(1,1)"},
        {"beyond x blocked", Grid({"222", "221", "222"}), "(0,1)(1,1)"},
        {"beyond y blocked", Grid({"222", "222", "212"}), "(0,1)(1,1)"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(astar.LoadBlockText(c.data, 1)) << c.name;
        EXPECT_EQ(Text(PathOf(astar, {0, 0}, {1, 1})), c.path) << c.name;
    }
}

TEST_F(AStarTest, CrossingBlueCostsExtraOnlyFarFromTheTarget) {
    // A wall with a blue gate two cells deep at x = 3 and a long way round at x = 6. The
    // gate's first cell is in plain sight of the start; its second is reached by a step,
    // which is where the extra cost falls.
    const MapCell gate(3, 5);
    auto crosses = [&](MapCell end) {
        std::vector<MapCell> path = PathOf(astar, {3, 8}, end);
        EXPECT_FALSE(path.empty()) << Text({end});
        return std::find(path.begin(), path.end(), gate) != path.end();
    };
    ASSERT_TRUE(astar.LoadBlockText(
        Grid({"0000000", "0000000", "0000000", "0000000", "0000000", "1112110", "1112110", "0000000", "0000000"}), 1));
    // Within 4 of the target the gate costs nothing more: through it.
    EXPECT_TRUE(crosses({3, 1}));
    // Farther it costs 10 more, which the way round undercuts.
    EXPECT_FALSE(crosses({3, 0}));
}

TEST_F(AStarTest, TiesFollowTheOpenListsStrictComparisons) {
    // Two routes of equal cost round a wall; the one the heap pops first wins, every time.
    // No diagonal at the grid's edge: one of the cells beyond lies outside.
    ASSERT_TRUE(astar.LoadBlockText(Grid({"222", "212", "222"}), 1));
    std::string first = Text(PathOf(astar, {1, 0}, {1, 2}));
    EXPECT_EQ(first, "(0,0)(0,1)(0,2)(1,2)");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(PathOf(astar, {1, 0}, {1, 2})), first);
}

TEST_F(AStarTest, NoGridNoWallNoPath) {
    EXPECT_EQ(astar.GetPath(MapCell(0, 0), MapCell(3, 3), SeekStatus::run), nullptr);
    EXPECT_FALSE(astar.GetPath(Vector3{0, 0, 0}, Vector3{1, 0, 1}, SeekStatus::run));
    EXPECT_TRUE(astar.IsBlock(0, 0, SeekStatus::run));
    EXPECT_EQ(astar.GetNearestDisBlockPos(0, 0, SeekStatus::run), AStar::GetVector3Pos(0, 0));
    EXPECT_EQ(astar.GetJoystickPath(0, 0, MapCell(1, 0)), (AStar::CellXY{0, 0}));

    // Walled in: the open list runs dry.
    ASSERT_TRUE(astar.LoadBlockText(Grid({"20102", "11100", "00000"}), 1));
    EXPECT_EQ(astar.GetPath(MapCell(0, 0), MapCell(4, 2), SeekStatus::run), nullptr);
    // A start whose index lies outside the cells.
    EXPECT_EQ(astar.GetPath(MapCell(-1, -1), MapCell(4, 2), SeekStatus::run), nullptr);
}

TEST_F(AStarTest, ATargetFarOffTheGridHasNoPathAndNoOverflow) {
    // The distance estimate to these targets is beyond 32 bits, and with an odd width
    // the first one's index wraps onto cell (1, 1): off the grid is blocked all the same.
    ASSERT_TRUE(astar.LoadBlockText(Grid({"00000", "00110", "00000"}), 1));
    const MapCell far[] = {{-2147483647, -2147483647}, {2147483647, -2147483647}, {-2147483647, 2147483647}};
    for (const MapCell& end : far) {
        EXPECT_EQ(astar.GetPath(MapCell(0, 0), end, SeekStatus::run), nullptr) << Text({end});
        EXPECT_EQ(astar.GetPath(MapCell(4, 2), end, SeekStatus::run), nullptr) << Text({end});
    }
}

TEST_F(AStarTest, NearestFreeCellAlongTheEightRays) {
    ASSERT_TRUE(astar.LoadBlockText(Grid({"11111", "11111", "11111", "11110"}), 1));
    // The only free cell is at offset (2, 1) from (2, 2): on no ray, so the cell itself.
    MapCell blocked = astar.Cells()[astar.GetIdx(2, 2)];
    EXPECT_EQ(astar.GetNearestDisBlockPos(blocked, SeekStatus::run), blocked);
    // From (1, 0) the free cell lies on the diagonal ray (1, 1).
    MapCell onRay = astar.Cells()[astar.GetIdx(1, 0)];
    EXPECT_EQ(astar.GetNearestDisBlockPos(onRay, SeekStatus::run), MapCell(4, 3));
    EXPECT_EQ(astar.GetNearestDisBlockPos(1, 0, SeekStatus::run), AStar::GetVector3Pos(4, 3));
    EXPECT_EQ(astar.GetNearestDisBlockPos(Vector3{0.6f, 0, 0.1f}, SeekStatus::run), AStar::GetVector3Pos(4, 3));
    MapCell free = astar.Cells()[astar.GetIdx(4, 3)];
    EXPECT_EQ(astar.GetNearestDisBlockPos(free, SeekStatus::run), free);
}

TEST_F(AStarTest, JoystickPushStopsBeforeTheFirstBlockedCell) {
    ASSERT_TRUE(astar.LoadBlockText(Grid({"00001", "00000"}), 1));
    EXPECT_EQ(astar.GetJoystickPath(0, 0, MapCell(1, 0)), (AStar::CellXY{3, 0}));
    EXPECT_EQ(astar.GetJoystickPath(0, 1, MapCell(1, 0)), (AStar::CellXY{4, 1}));
    EXPECT_EQ(astar.GetJoystickPath(0, 0, MapCell(1, 1)), (AStar::CellXY{1, 1}));
    EXPECT_EQ(astar.GetJoystickPath(3, 0, MapCell(1, 0)), (AStar::CellXY{3, 0}));
    // The start is not tested, and a zero push stays put.
    EXPECT_EQ(astar.GetJoystickPath(4, 0, MapCell(-1, 0)), (AStar::CellXY{0, 0}));
    EXPECT_EQ(astar.GetJoystickPath(2, 1, MapCell(0, 0)), (AStar::CellXY{2, 1}));
}

TEST_F(AStarTest, WorldGeometry) {
    EXPECT_EQ(AStar::GetIdxWidth(), 0.5f);
    EXPECT_EQ(AStar::GetVector3Pos(3, 5), (Vector3{1.75f, 0, 2.75f}));
    auto corners = AStar::GetVector3Positions(1, 2, 0.3f);
    EXPECT_EQ(corners[0], (Vector3{0.5f, 0.3f, 1.0f}));
    EXPECT_EQ(corners[1], (Vector3{1.0f, 0.3f, 1.0f}));
    EXPECT_EQ(corners[2], (Vector3{1.0f, 0.3f, 1.5f}));
    EXPECT_EQ(corners[3], (Vector3{0.5f, 0.3f, 1.5f}));
    ASSERT_TRUE(astar.LoadBlockText(Grid({"000", "000"}), 1));
    std::int32_t x = 0, z = 0;
    EXPECT_EQ(astar.GetIdx(Vector3{9, 0, -1}, x, z), 2);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(astar.GetIdx(Vector3{0.6f, 0, 0.6f}, x, z), 4);
    astar.SeedRandom(5);
    for (int i = 0; i < 50; ++i) {
        Vector3 p = astar.GetRandomDisBlockPos();
        EXPECT_TRUE(p.x == 0.25f || p.x == 0.75f || p.x == 1.25f) << p.x;
        EXPECT_TRUE(p.z == 0.25f || p.z == 0.75f) << p.z;
    }
}

// The shared benchmark maps, read where they are kept; the run skips without them.
std::filesystem::path MapData() {
    if (const char* dir = std::getenv("MOON_MAP_DATA")) return dir;
    return MOON_MAP_DATA;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A shared benchmark map loaded into `astar`, and its scenarios; none (with the failure
// reported) when the map or its scenarios cannot be read.
std::vector<MovingAiScenario> LoadBenchmarkMap(AStar& astar, const std::string& name) {
    const std::filesystem::path dir = MapData();
    auto data = BlockDataFromMovingAi(ReadFile(dir / (name + ".map")));
    if (!data) {
        ADD_FAILURE() << name << ": " << data.error();
        return {};
    }
    if (!astar.LoadBlockText(*data, 1)) {
        ADD_FAILURE() << name << ": the block data was refused";
        return {};
    }
    auto scenarios = ParseScenarios(ReadFile(dir / (name + ".map.scen")));
    if (!scenarios) {
        ADD_FAILURE() << name << ": " << scenarios.error();
        return {};
    }
    return *scenarios;
}

// FNV-1a, 64 bits: a fingerprint of a whole map's waypoints.
std::uint64_t Fingerprint(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

TEST_F(AStarTest, EveryArenaScenarioFindsALineOfSightPath) {
    const std::filesystem::path dir = MapData();
    if (!std::filesystem::exists(dir / "arena.map")) GTEST_SKIP() << "no map data at " << dir;
    const std::vector<MovingAiScenario> scenarios = LoadBenchmarkMap(astar, "arena");
    ASSERT_EQ(scenarios.size(), 130u);
    double lowest = 10, sum = 0;
    int counted = 0;
    for (const MovingAiScenario& s : scenarios) {
        const MapCell start(s.startX, s.startY);
        const std::vector<MapCell>* path = astar.GetPath(start, MapCell(s.goalX, s.goalY), SeekStatus::run);
        if (start == MapCell(s.goalX, s.goalY)) continue;
        ASSERT_NE(path, nullptr) << s.startX << "," << s.startY << " → " << s.goalX << "," << s.goalY;
        ASSERT_EQ(path->back(), MapCell(s.goalX, s.goalY));
        double length = 0;
        MapCell from = start;
        for (const MapCell& to : *path) {
            EXPECT_TRUE(astar.IsThrough(from, to, SeekStatus::auto_run)) << Text({from, to});
            length += std::hypot(to._x - from._x, to._y - from._y);
            from = to;
        }
        const double ratio = length / s.optimal;
        lowest = std::min(lowest, ratio);
        sum += ratio;
        ++counted;
    }
    // Straight lines between waypoints beat the 8-connected optimum by the octile
    // metric's excess over the Euclidean one (up to 8 %), and a little more where a
    // Bresenham line between cell centres grazes the corner of a wall the 8-connected
    // path must walk round (0.90 on this map); never by much more.
    EXPECT_GE(lowest, 0.85);
    RecordProperty("lowest_ratio", std::to_string(lowest));
    RecordProperty("mean_ratio", std::to_string(sum / counted));
    std::printf("arena: %d scenarios, path length over the optimum: lowest %.3f, mean %.3f\n", counted, lowest,
                sum / counted);
}

TEST_F(AStarTest, BenchmarkScenariosKeepTheirExactWaypoints) {
    if (!std::filesystem::exists(MapData() / "arena.map")) GTEST_SKIP() << "no map data at " << MapData();
    // The last scenario of every ten spelled out, and a fingerprint of every scenario's
    // waypoints ("none" without a path, one line each): the search's speed-ups must find
    // these very paths, tie for tie.
    struct Sample {
        std::string_view map;
        std::size_t scenario;
        std::string_view path;
    };
    const Sample samples[] = {
        {"arena", 9, "(44,43)"},
        {"arena", 19, "(44,14)"},
        {"arena", 29, "(23,35)"},
        {"arena", 39, "(12,21)"},
        {"arena", 49, "(7,45)"},
        {"arena", 59, "(32,35)(31,35)(20,34)"},
        {"arena", 69, "(39,26)"},
        {"arena", 79, "(35,15)(29,12)(10,12)"},
        {"arena", 89, "(33,9)"},
        {"arena", 99, "(19,43)"},
        {"arena", 109, "(15,19)(19,32)(18,38)"},
        {"arena", 119, "(25,6)(7,6)"},
        {"arena", 129, "(47,19)"},
        {"den101d", 9, "(58,26)(56,27)(55,27)(45,20)(37,20)"},
        {"den101d", 19, "(58,26)(50,30)(47,30)(38,37)"},
        {"den101d", 29, "(18,25)(27,17)(27,15)(25,9)"},
        {"den101d", 39, "(29,14)(28,16)(28,17)(44,28)(44,32)(37,38)"},
        {"den101d", 49, "(32,26)(38,26)(43,27)(51,30)"},
        {"den101d", 59, "(28,17)(30,18)(36,20)(56,27)(57,27)(65,15)"},
        {"den101d", 69, "(57,27)(60,21)(60,4)"},
        {"den101d", 79, "(18,27)(38,26)(57,27)(58,25)(58,20)"},
        {"den101d", 89, "(58,17)(58,26)(56,27)(55,27)(45,20)(35,20)(29,18)(25,13)(24,12)"},
        {"London_1_256", 9, "(160,96)"},
        {"London_1_256", 19, "(47,128)"},
        {"London_1_256", 29, "(156,127)(153,128)(151,125)"},
        {"London_1_256", 39, "(168,93)"},
        {"London_1_256", 49, "(6,98)"},
        {"London_1_256", 59, "(143,214)"},
        {"London_1_256", 69,
             "(58,245)(51,238)(54,235)(64,237)(70,231)(70,220)(80,208)(78,189)(88,172)(118,147)(141,147)(146,145)"
             "(155,142)"},
        {"London_1_256", 79, "(150,124)(158,135)(152,143)(149,144)(94,183)(54,179)(41,184)(9,180)"},
        {"London_1_256", 89, "(160,127)(153,128)(137,100)(136,97)(140,93)(138,88)(131,81)(16,83)"},
        {"London_1_256", 99, "(191,175)(153,144)(150,143)(141,147)(51,147)"},
        {"AR0301SR", 9, "(351,221)(320,220)"},
        {"AR0301SR", 19, "(194,141)"},
        {"AR0301SR", 29, "(262,208)(235,312)"},
        {"AR0301SR", 39, "(88,297)"},
        {"AR0301SR", 49, "(210,346)"},
        {"AR0301SR", 59, "(290,267)(294,239)(301,232)(307,226)(311,226)(323,233)(332,242)(332,243)"},
        {"AR0301SR", 69, "(294,244)(294,239)(328,149)"},
        {"AR0301SR", 79, "(323,113)(291,146)(289,150)(273,196)(267,203)(261,209)(256,209)(254,205)(254,191)"},
        {"AR0301SR", 89, "(111,286)(111,297)(116,315)(174,362)"},
        {"AR0301SR", 99, "(132,358)"},
    };
    struct Whole {
        std::string name;
        std::size_t scenarios;
        std::uint64_t fingerprint;
    };
    const Whole maps[] = {
        {"arena", 130, 0x2d46261ac14c6e29ull},
        {"den101d", 97, 0xe99c488d131d654cull},
        {"London_1_256", 100, 0x06eb8e1e12c6b993ull},
        {"AR0301SR", 100, 0x9b3f62d27845157full},
    };
    for (const Whole& map : maps) {
        const std::vector<MovingAiScenario> scenarios = LoadBenchmarkMap(astar, map.name);
        ASSERT_EQ(scenarios.size(), map.scenarios) << map.name;
        std::string all;
        for (std::size_t i = 0; i < scenarios.size(); ++i) {
            const MovingAiScenario& s = scenarios[i];
            const std::vector<MapCell>* path =
                astar.GetPath(MapCell(s.startX, s.startY), MapCell(s.goalX, s.goalY), SeekStatus::run);
            const std::string text = path ? Text(*path) : "none";
            all += text + "\n";
            for (const Sample& sample : samples) {
                if (sample.map == map.name && sample.scenario == i) {
                    EXPECT_EQ(text, sample.path) << map.name << " " << i;
                }
            }
        }
        EXPECT_EQ(Fingerprint(all), map.fingerprint) << map.name;
    }
}

}  // namespace
}  // namespace moon
