/*
 * Joins elements that already hold finished JSON texts with commas, unescaped; an empty span gives
 * "[]".
 */
#include "sdk/core/JSONObjectAll.h"

namespace moon {

std::string JSONObjectAll::ArrayText(std::span<const JSONObjectAll> elements) {
    std::string text = "[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) text += ',';
        text += elements[i].ToString();
    }
    text += ']';
    return text;
}

}  // namespace moon
