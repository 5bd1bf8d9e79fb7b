#include "engine/Input.h"

namespace moon {

namespace {

int g_touchCount = 0;

}  // namespace

int Input::touchCount() { return g_touchCount; }

void Input::SetTouchCount(int count) { g_touchCount = count; }

}  // namespace moon
