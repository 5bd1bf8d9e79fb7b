/*
 * Splits an attribute's key list at each bar.
 */
#include "sdk/core/KXKeyAttribute.h"

namespace moon {

// The views point into Key and must not outlive it or a change to it; "a||b" gives a and b.
std::vector<std::string_view> KXAttribute::Keys() const {
    std::vector<std::string_view> keys;
    std::string_view rest = Key;
    while (true) {
        auto bar = rest.find('|');
        std::string_view key = rest.substr(0, bar);
        if (!key.empty()) keys.push_back(key);
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return keys;
}

}  // namespace moon
