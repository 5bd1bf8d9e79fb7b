#pragma once
// Bundles written straight into a temp out dir, as if downloaded earlier, and an asset
// manager started on the list of them (the server's list empty), for the tests of the
// utilities that sit on the loader.

#include <string>

#include <gtest/gtest.h>

#include "assets/ResourceManager.h"
#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/AssetBundleBuilder.h"
#include "support/TempDir.h"

namespace moon::test {

// Writes the bundle to `data`'s out dir; answers its line of the downloaded list.
inline std::string WriteOutBundle(const TempDir& data, const std::string& bundlePath, AssetBundleBuilder& builder) {
    auto bytes = builder.Write();
    EXPECT_TRUE(bytes) << bytes.error();
    if (!bytes) return {};
    std::string key = "Android/" + bundlePath;
    data.Write("out/" + key, AsText(*bytes));
    return key + "\t" + FirstUtil::Crc32(AsText(*bytes)) + "\t1\n";
}

inline ResourceManager& StartOnDownloaded(const std::string& downloaded) {
    FileDicPtr sd, ser;
    FirstResource::_ReadFileList(sd, downloaded);
    FirstResource::_ReadFileList(ser, "");
    ResourceManager& manager = *ResourceManager::Instance();
    manager.InitFileDic(nullptr, sd.get(), ser.get(), nullptr);
    return manager;
}

}  // namespace moon::test
