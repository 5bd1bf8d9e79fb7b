/*
 * Keeps the touch count and pointer position in two unlocked globals, each holding its last set
 * value until the next set.
 */
#include "engine/Input.h"

namespace moon {

namespace {

int g_touchCount = 0;
Vector2 g_pointerPosition;

}  // namespace

int Input::touchCount() { return g_touchCount; }

void Input::SetTouchCount(int count) { g_touchCount = count; }

Vector2 Input::pointerPosition() { return g_pointerPosition; }

void Input::SetPointerPosition(Vector2 position) { g_pointerPosition = position; }

}  // namespace moon
