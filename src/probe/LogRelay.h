#pragma once
// The rules of the log relay that do not depend on who is connected: the prefix a
// console line travels under, which prefixes a tool's log mode lets through, and the
// line that confirms a "--log" setting. Plain functions; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "engine/Console.h"

namespace moon::probe {

// Errors and exceptions "10@", warnings "11@", assertions and ordinary lines "12@".
[[nodiscard]] std::string_view PrefixOf(ConsoleKind kind);

// "10@", "11@" and "12@" lines when the mode holds "0", "1" and "2"; none without a
// mode; monitor lines ("--@") always.
[[nodiscard]] bool Relays(const std::optional<std::string>& logMode, std::string_view prefix);

// The confirmation of a mode ("LuaProbe：日志类型 -> 错误、警告"), nothing when the mode
// names none of the three kinds. The spaces around "->" are no-break spaces.
[[nodiscard]] std::optional<std::string> LogSettingLine(std::string_view logMode);

}  // namespace moon::probe
