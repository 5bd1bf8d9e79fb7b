#pragma once
// A launcher bundle (the font, the loading view, the dialogs) as the launcher holds it:
// the opened bundle and where it came from. A bundle that could not be fetched or is
// not a bundle is no bundle at all, so holding one means it is there to take assets
// from. Main thread.

#include <memory>
#include <string>

#include "engine/AssetBundle.h"

namespace moon {

struct LauncherBundle {
    std::string url;
    std::shared_ptr<AssetBundle> bundle;
};

}  // namespace moon
