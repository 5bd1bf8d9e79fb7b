#pragma once
// Makes the map scene components, MapInfo and ObjInfo, known to object templates: a map
// scene written as a template names them with their data fields (ObjInfo's Type as its
// number). What Init fills in (Prefab, config, CachedGo) is not data and has no field.
// The map tools and the packer register them before they check or build such a
// template; registering twice changes nothing. Main thread.

namespace moon {

class ComponentRegistry;

void RegisterMapComponents(ComponentRegistry& registry);

}  // namespace moon
