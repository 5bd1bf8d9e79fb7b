#pragma once
// The block map for the scripts: moon.AStar (its one instance as moon.AStar.Instance),
// moon.MapCell (a value: moon.MapCell(x, y) from integers, or from numbers truncated),
// and the enumerations moon.BlockType and moon.SeekStatus. A cell pair comes back as
// {x, y}; an absent path as nil. Register with LuaEnv::AddBinder(&BindNav).

namespace moon {

class LuaEnv;

void BindNav(LuaEnv& env);

}  // namespace moon
