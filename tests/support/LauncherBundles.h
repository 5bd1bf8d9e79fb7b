#pragma once
// The bytes of a small real asset bundle, for tests that pack the launcher's own bundles
// (the loading view, the font, the dialogs): the launcher opens them, so plain bytes
// would be refused.

#include <string>

#include "engine/AssetBundleBuilder.h"

namespace moon::test {

inline std::string LauncherBundleBytes(const std::string& assetName = "view") {
    AssetBundleBuilder builder;
    (void)builder.AddText(assetName, "a launcher bundle");
    auto bytes = builder.Write();
    return bytes ? std::string(AsText(*bytes)) : std::string();
}

}  // namespace moon::test
