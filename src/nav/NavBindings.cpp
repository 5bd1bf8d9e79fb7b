/*
 * Registers the block map's types with the Lua environment. Most of the code is small free
 * functions that each pick one C++ overload or reshape a result, because a template argument such
 * as &AStar::GetPath could not say which overload is meant. The binders then group several of
 * these functions under one script name. A wrapper for a method takes the AStar first, as the
 * object the script calls it on.
 */
#include "nav/NavBindings.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lua/LuaClass.h"
#include "nav/AStar.h"

namespace moon {

namespace {

// ---- MapCell ---------------------------------------------------------------------------

MapCell CellFromIntegers(std::int32_t x, std::int32_t y) { return MapCell(x, y); }
MapCell CellFromNumbers(float x, float y) { return MapCell(x, y); }
MapCell AddCells(const MapCell& a, const MapCell& b) { return a + b; }
MapCell SubtractCells(const MapCell& a, const MapCell& b) { return a - b; }
// The cell is the left operand and the factor an integer on the right.
MapCell ScaleCell(const MapCell& a, std::int32_t k) { return a * k; }
bool EqualCells(const MapCell& a, const MapCell& b) { return a == b; }
// For x 3 and y -1 this gives "(3, -1)"; blockType is not shown.
std::string CellText(const MapCell& c) { return "(" + std::to_string(c._x) + ", " + std::to_string(c._y) + ")"; }

void BindMapCell(LuaEnv& env) {
    // Without __eq, Lua would compare two cell objects by identity, so separately made cells would
    // differ even when operator== calls them equal.
    LuaClass<MapCell>(env, "MapCell")
        .Constructor<&CellFromIntegers, &CellFromNumbers>()
        .Field<&MapCell::blockType>("blockType")
        .Field<&MapCell::_x>("_x")
        .Field<&MapCell::_y>("_y")
        .Meta<&AddCells>("__add")
        .Meta<&SubtractCells>("__sub")
        .Meta<&ScaleCell>("__mul")
        .Meta<&EqualCells>("__eq")
        .Meta<&CellText>("__tostring");
}

// ---- AStar -----------------------------------------------------------------------------

AStar& AStarInstance() { return AStar::Instance(); }

bool IsBlockAtPosition(const AStar& a, const Vector3& pos, SeekStatus seek) { return a.IsBlock(pos, seek); }
// The AStar function called here is static; the unnamed object parameter only lets scripts call it
// as a method like the other forms.
bool IsBlockCell(const AStar&, const MapCell& cell, SeekStatus seek) { return AStar::IsBlock(cell, seek); }
bool IsBlockXY(const AStar& a, std::int32_t x, std::int32_t y, SeekStatus seek) { return a.IsBlock(x, y, seek); }
bool IsBlockType(const AStar&, std::int32_t type, SeekStatus seek) { return AStar::IsBlock(type, seek); }

// The index and, as extra results, the clamped x and z.
std::tuple<std::int32_t, std::int32_t, std::int32_t> GetIdxClamped(const AStar& a, const Vector3& pos) {
    std::int32_t x = 0, z = 0;
    // GetIdx writes x and z through references, so a script can take all three: idx, x, z. The
    // other two forms return the index alone.
    const std::int32_t idx = a.GetIdx(pos, x, z);
    return {idx, x, z};
}
std::int32_t GetIdxCell(const AStar& a, const MapCell& cell) { return a.GetIdx(cell); }
std::int32_t GetIdxXZ(const AStar& a, std::int32_t x, std::int32_t z) { return a.GetIdx(x, z); }

Vector3 CellCentre(const AStar&, std::int32_t x, std::int32_t z) { return AStar::GetVector3Pos(x, z); }
std::array<Vector3, 4> CellCorners(const AStar&, std::int32_t x, std::int32_t z, float height) {
    return AStar::GetVector3Positions(x, z, height);
}
float CellWidth(const AStar&) { return AStar::GetIdxWidth(); }

std::optional<std::vector<AStar::CellXY>> PathBetweenPositions(AStar& a, const Vector3& start, const Vector3& end,
                                                               SeekStatus seek) {
    return a.GetPath(start, end, seek);
}
std::optional<std::vector<MapCell>> PathBetweenCells(AStar& a, const MapCell& start, const MapCell& end,
                                                     SeekStatus seek) {
    // The pointer is turned into a copy, so the script's list does not depend on the storage
    // behind it. Null becomes an absent path, while an empty path stays an empty list.
    const std::vector<MapCell>* path = a.GetPath(start, end, seek);
    if (!path) return std::nullopt;
    return *path;
}

Vector3 NearestFromPosition(const AStar& a, const Vector3& pos, SeekStatus seek) {
    return a.GetNearestDisBlockPos(pos, seek);
}
Vector3 NearestFromIndex(const AStar& a, std::int32_t idx, SeekStatus seek) { return a.GetNearestDisBlockPos(idx, seek); }
Vector3 NearestFromXZ(const AStar& a, std::int32_t x, std::int32_t z, SeekStatus seek) {
    return a.GetNearestDisBlockPos(x, z, seek);
}
// The one form that answers with a cell; a position, an index or an x and z all get a Vector3.
MapCell NearestFromCell(const AStar& a, const MapCell& cell, SeekStatus seek) {
    return a.GetNearestDisBlockPos(cell, seek);
}

void BindAStar(LuaEnv& env) {
    // Three forms of IsBlock take two arguments, as do three of GetNearestDisBlockPos, so the type
    // of the first argument has to tell them apart; keep that true when adding a form. Members
    // named directly, such as &AStar::Load, compile only while they have a single overload; a
    // second one calls for wrappers like those above.
    LuaClass<AStar>(env, "AStar")
        .Instance<&AStarInstance>()
        .Method<&AStar::Load>("Load")
        .Method<&IsBlockAtPosition, &IsBlockCell, &IsBlockXY, &IsBlockType>("IsBlock")
        .Method<&AStar::IsThrough>("IsThrough")
        .Method<&GetIdxClamped, &GetIdxCell, &GetIdxXZ>("GetIdx")
        .Method<&CellCentre>("GetVector3Pos")
        .Method<&CellCorners>("GetVector3Positions")
        .Method<&CellWidth>("GetIdxWidth")
        .Method<&PathBetweenPositions, &PathBetweenCells>("GetPath")
        .Method<&NearestFromPosition, &NearestFromCell, &NearestFromIndex, &NearestFromXZ>("GetNearestDisBlockPos")
        .Method<&AStar::GetRandomDisBlockPos>("GetRandomDisBlockPos")
        .Method<&AStar::GetJoystickPath>("GetJoystickPath")
        .Method<&AStar::IsSafetyArea>("IsSafetyArea")
        .Method<&AStar::IsHidingPlace>("IsHidingPlace")
        .Property<&AStar::ResPath>("ResPath")
        .Property<&AStar::Width>("Width")
        .Property<&AStar::Height>("Height");
}

}  // namespace

void BindNav(LuaEnv& env) {
    // The numbers are written out here, so a change to the C++ enumerations does not reach the
    // scripts until these lists are changed too.
    LuaEnum(env, "BlockType",
            {{"white", 0}, {"red", 1}, {"blue", 2}, {"green", 3}, {"grep", 4}, {"max", 5}});
    LuaEnum(env, "SeekStatus", {{"run", 0}, {"auto_run", 1}});
    BindMapCell(env);
    BindAStar(env);
}

}  // namespace moon
