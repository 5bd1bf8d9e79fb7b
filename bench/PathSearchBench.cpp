// Path search on real benchmark maps (MovingAI's arena, den101d, London_1_256 and
// AR0301SR, read from MOON_MAP_DATA): every scenario of a map through AStar::GetPath
// against Boost Graph Library's astar_search on the same grid as an 8-connected graph
// (octile weights, a diagonal only where both orthogonal neighbours are free, an octile
// heuristic), same starts and goals. Each iteration runs all of a map's scenarios. The
// goals: at least BGL's rate on every map, and three times it on the mean of the four.
//
// Beside the rates: the mean of our path length (the polyline through the waypoints)
// over BGL's, and how many heap allocations our searches make once the grid has been
// searched once, counted by this program's own operator new.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>

#include "nav/AStar.h"
#include "nav/MovingAi.h"
#include "support/Ratio.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes free() in a replaced operator delete for a mismatch with new; here the two
// are one pair on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace moon;

constexpr const char* MAP_NAMES[] = {"arena", "den101d", "London_1_256", "AR0301SR"};
constexpr float SQRT2 = 1.41421356f;

struct EdgeWeight {
    float weight = 0;
};
using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeWeight>;
using Vertex = Graph::vertex_descriptor;

struct GoalReached {};

// Stops the search when the goal is taken off the open list, the way BGL's examples do.
class GoalVisitor : public boost::default_astar_visitor {
public:
    explicit GoalVisitor(Vertex goal) : m_goal(goal) {}
    void examine_vertex(Vertex v, const Graph&) const {
        if (v == m_goal) throw GoalReached{};
    }

private:
    Vertex m_goal;
};

class Octile : public boost::astar_heuristic<Graph, float> {
public:
    Octile(int width, Vertex goal) : m_width(width), m_gx(static_cast<int>(goal) % width), m_gy(static_cast<int>(goal) / width) {}
    float operator()(Vertex v) const {
        const float dx = static_cast<float>(std::abs(static_cast<int>(v) % m_width - m_gx));
        const float dy = static_cast<float>(std::abs(static_cast<int>(v) / m_width - m_gy));
        return std::max(dx, dy) + (SQRT2 - 1) * std::min(dx, dy);
    }

private:
    int m_width, m_gx, m_gy;
};

struct Map {
    std::string name;
    AStar astar;
    std::unique_ptr<Graph> graph;
    std::vector<MovingAiScenario> scenarios;
    std::vector<Vertex> predecessors;
    std::vector<float> distances;
    double lengthRatio = 0;  // mean of ours over BGL's, over the scenarios with a path
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<Graph> BuildGraph(const AStar& grid) {
    const int w = grid.Width();
    const int h = grid.Height();
    auto free = [&](int x, int y) { return !grid.IsBlock(x, y, SeekStatus::run); };
    std::vector<std::pair<Vertex, Vertex>> edges;
    std::vector<EdgeWeight> weights;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!free(x, y)) continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || !free(x + dx, y + dy)) continue;
                    const bool diagonal = dx != 0 && dy != 0;
                    if (diagonal && (!free(x + dx, y) || !free(x, y + dy))) continue;
                    edges.emplace_back(static_cast<Vertex>(x + y * w), static_cast<Vertex>(x + dx + (y + dy) * w));
                    weights.push_back({diagonal ? SQRT2 : 1.0f});
                }
            }
        }
    }
    return std::make_unique<Graph>(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), weights.begin(),
                                   static_cast<Graph::vertices_size_type>(w * h));
}

// The octile length of BGL's path, or a negative number without one.
float BglSearch(Map& map, const MovingAiScenario& s) {
    const int w = map.astar.Width();
    const auto start = static_cast<Vertex>(s.startX + s.startY * w);
    const auto goal = static_cast<Vertex>(s.goalX + s.goalY * w);
    try {
        boost::astar_search(*map.graph, start, Octile(w, goal),
                            boost::predecessor_map(map.predecessors.data())
                                .distance_map(map.distances.data())
                                .weight_map(boost::get(&EdgeWeight::weight, *map.graph))
                                .visitor(GoalVisitor(goal)));
    } catch (const GoalReached&) {
        return map.distances[goal];
    }
    return -1;
}

double OurLength(const MovingAiScenario& s, const std::vector<MapCell>& path) {
    double length = 0;
    MapCell from(s.startX, s.startY);
    for (const MapCell& to : path) {
        length += std::hypot(to._x - from._x, to._y - from._y);
        from = to;
    }
    return length;
}

// The maps, loaded once; empty when the data is not where it is looked for.
std::vector<std::unique_ptr<Map>>& Maps() {
    static std::vector<std::unique_ptr<Map>> maps = [] {
        std::vector<std::unique_ptr<Map>> loaded;
        const char* env = std::getenv("MOON_MAP_DATA");
        const std::filesystem::path dir = env ? env : MOON_MAP_DATA;
        for (const char* name : MAP_NAMES) {
            auto data = BlockDataFromMovingAi(ReadFile(dir / (std::string(name) + ".map")));
            auto scenarios = ParseScenarios(ReadFile(dir / (std::string(name) + ".map.scen")));
            if (!data || !scenarios) return std::vector<std::unique_ptr<Map>>{};
            auto map = std::make_unique<Map>();
            map->name = name;
            if (!map->astar.LoadBlockText(*data, 0)) return std::vector<std::unique_ptr<Map>>{};
            map->scenarios = std::move(*scenarios);
            map->graph = BuildGraph(map->astar);
            map->predecessors.resize(static_cast<std::size_t>(map->astar.CellLen));
            map->distances.resize(static_cast<std::size_t>(map->astar.CellLen));
            double sum = 0;
            int counted = 0;
            for (const MovingAiScenario& s : map->scenarios) {
                const float theirs = BglSearch(*map, s);
                const auto* ours = map->astar.GetPath(MapCell(s.startX, s.startY), MapCell(s.goalX, s.goalY),
                                                      SeekStatus::run);
                if (!ours || theirs <= 0) continue;
                sum += OurLength(s, *ours) / theirs;
                ++counted;
            }
            map->lengthRatio = counted ? sum / counted : 0;
            loaded.push_back(std::move(map));
        }
        return loaded;
    }();
    return maps;
}

Map* MapOf(benchmark::State& state) {
    auto& maps = Maps();
    if (maps.empty()) {
        state.SkipWithError("no MovingAI maps in MOON_MAP_DATA");
        return nullptr;
    }
    Map* map = maps[static_cast<std::size_t>(state.range(0))].get();
    state.SetLabel(map->name);
    return map;
}

void BM_OurGetPath(benchmark::State& state) {
    Map* map = MapOf(state);
    if (!map) return;
    std::uint64_t found = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
        for (const MovingAiScenario& s : map->scenarios) {
            const auto* path =
                map->astar.GetPath(MapCell(s.startX, s.startY), MapCell(s.goalX, s.goalY), SeekStatus::run);
            found += path != nullptr;
            benchmark::DoNotOptimize(path);
        }
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    const std::uint64_t searches = state.iterations() * map->scenarios.size();
    state.SetItemsProcessed(static_cast<std::int64_t>(searches));
    // Every scenario has been searched once on this grid while the maps were loaded.
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["length_vs_bgl"] = map->lengthRatio;
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_BglAstarSearch(benchmark::State& state) {
    Map* map = MapOf(state);
    if (!map) return;
    std::uint64_t found = 0;
    for (auto _ : state) {
        for (const MovingAiScenario& s : map->scenarios) found += BglSearch(*map, s) >= 0;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * map->scenarios.size()));
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_OurGetPath)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BglAstarSearch)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

constexpr const char* ARENA_RATIO = "GetPath/BGL astar_search, arena (searches/s)";
constexpr const char* DEN101D_RATIO = "GetPath/BGL astar_search, den101d";
constexpr const char* LONDON_RATIO = "GetPath/BGL astar_search, London_1_256";
constexpr const char* AR0301SR_RATIO = "GetPath/BGL astar_search, AR0301SR";
MOON_BENCH_RATIO(ARENA_RATIO, "BM_OurGetPath/0", "BM_BglAstarSearch/0", 1.0);
MOON_BENCH_RATIO(DEN101D_RATIO, "BM_OurGetPath/1", "BM_BglAstarSearch/1", 1.0);
MOON_BENCH_RATIO(LONDON_RATIO, "BM_OurGetPath/2", "BM_BglAstarSearch/2", 1.0);
MOON_BENCH_RATIO(AR0301SR_RATIO, "BM_OurGetPath/3", "BM_BglAstarSearch/3", 1.0);
// The median over the rounds of each round's mean of the four maps' ratios.
MOON_BENCH_RATIO_MEAN("GetPath/BGL astar_search, mean of the four maps", 3.0,
                      {ARENA_RATIO, DEN101D_RATIO, LONDON_RATIO, AR0301SR_RATIO});

}  // namespace
