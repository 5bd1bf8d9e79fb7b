/*
 * Maps console kinds to wire prefixes and matches those against the digits in a tool's mode, so
 * relaying and its confirmation line read the same digits.
 */
#include "probe/LogRelay.h"

#include "probe/ProbeWire.h"

namespace moon::probe {

std::string_view PrefixOf(ConsoleKind kind) {
    switch (kind) {
    case ConsoleKind::Error:
    case ConsoleKind::Exception: return PREFIX_ERROR;
    case ConsoleKind::Warning: return PREFIX_WARNING;
    default: return PREFIX_INFO;
    }
}

bool Relays(const std::optional<std::string>& logMode, std::string_view prefix) {
    if (prefix == PREFIX_MONITOR) return true;
    if (!logMode) return false;
    // With mode "02", "10@" looks for '0' and passes, "11@" looks for '1' and is held back, and
    // "12@" passes.
    char digit = prefix == PREFIX_ERROR ? '0' : prefix == PREFIX_WARNING ? '1' : '2';
    return logMode->find(digit) != std::string::npos;
}

std::optional<std::string> LogSettingLine(std::string_view logMode) {
    bool errors = logMode.find('0') != std::string_view::npos;
    bool warnings = logMode.find('1') != std::string_view::npos;
    bool information = logMode.find('2') != std::string_view::npos;
    std::string kinds;
    if (errors && warnings && information) {
        kinds = "全部";
    } else {
        // The order is fixed by this list, not by the mode: both "20" and "02" give "错误、信息".
        for (auto [present, name] : {std::pair{errors, "错误"}, {warnings, "警告"}, {information, "信息"}}) {
            if (!present) continue;
            if (!kinds.empty()) kinds += "、";
            kinds += name;
        }
    }
    if (kinds.empty()) return std::nullopt;
    return "LuaProbe：日志类型\u00A0->\u00A0" + kinds;
}

}  // namespace moon::probe
