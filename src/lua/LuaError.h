#pragma once
// A script error as the host sees it: the message the script raised (or the binding
// layer's own, such as a wrong argument) and the Lua traceback the message handler
// took where it was raised.

#include <string>

namespace moon {

struct LuaError {
    std::string message;
    std::string traceback;  // "stack traceback:\n\t..." or empty

    // Message and traceback on one text, as the console prints them.
    [[nodiscard]] std::string Full() const { return traceback.empty() ? message : message + "\n" + traceback; }
};

}  // namespace moon
