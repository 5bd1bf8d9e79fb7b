#pragma once
// The start scene the client boots into: the root objects the launcher and the main
// controller expect to find by name.

namespace moon::app {

inline constexpr const char* LOADING_PART = "LoadingPart";
inline constexpr const char* MAIN_CAMERA = "MainCamera";
inline constexpr const char* MAIN_CONTROLLER = "MainController";
inline constexpr const char* LAUNCHER_OBJECT = "UpdateWork";

// Creates the root objects in the active scene; the launcher's object and the main
// controller's are kept across scene loads.
void BuildStartScene();

}  // namespace moon::app
