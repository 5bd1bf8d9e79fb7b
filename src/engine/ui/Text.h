#pragma once
// A UI text element: the string it shows and how. Layout and glyphs come with the text
// generator; until a renderer draws it, the text is what tests and the terminal read.
// Main thread only.

#include <cstdint>
#include <string>

#include "engine/ui/Graphic.h"

namespace moon {

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    std::uint32_t color = 0xffffffff;  // RGBA
};

}  // namespace moon
