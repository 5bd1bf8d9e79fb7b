#pragma once
// The shape of an SDK callback: the answer's result code, its message and the JSON text
// of its data (none when the answer had no data). Scripts pass Lua functions in its
// place. Runs on the main thread.

#include <cstdint>
#include <functional>

#include "sdk/core/KXValue.h"

namespace moon {

using KXBack = std::function<void(std::int32_t code, const KXText& msg, const KXText& dataStr)>;

}  // namespace moon
