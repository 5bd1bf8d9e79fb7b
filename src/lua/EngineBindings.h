#pragma once
// The engine's classes as the scripts see them: moon.Vector2, Vector3, Quaternion,
// SceneObject, Component, Transform, RectTransform, BoxCollider, the UI elements (Graphic, Image, Text,
// RawImage with its Texture2D, SpriteRenderer, Dropdown with its OptionData, Toggle,
// ToggleGroup) and Material, Time, Application, and moon.IsNull(value), which tells a
// script whether an object is nil or has been destroyed. Every VM binds them
// first (LuaEnv's constructor), so subsystems' classes can derive from Component.

namespace moon {

class LuaEnv;

void BindEngine(LuaEnv& env);

}  // namespace moon
