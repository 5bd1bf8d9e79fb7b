#pragma once
// A launcher bundle (the font, the loading view, the dialogs) as the launcher holds it
// until bundles are read: the file's unscrambled bytes and where they came from. A
// bundle that could not be fetched is no bundle at all, so holding one means the file
// was there. Plain value.

#include <string>

#include "engine/Bytes.h"

namespace moon {

struct LauncherBundle {
    std::string url;
    Bytes bytes;
};

}  // namespace moon
