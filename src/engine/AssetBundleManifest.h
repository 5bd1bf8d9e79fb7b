#pragma once
// The manifest asset of a build: every bundle the build made, with the bundles each
// one uses directly and all the bundles it needs (its dependencies' dependencies too),
// so a loader can open what a bundle needs before the bundle itself. The packer writes
// it into a bundle of its own. Answers are sorted by name (byte order); an unknown
// bundle has no dependencies. Immutable; main thread like every asset.

#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"

namespace moon {

// A bundle and the bundles it uses directly, as the builder takes them.
struct ManifestBundle {
    std::string name;
    std::vector<std::string> dependencies;
};

// The manifest as stored: bundles sorted by name, dependency lists as sorted indices
// into the bundle list, `all` the transitive closure of `direct` without the bundle
// itself.
struct ManifestData {
    struct Bundle {
        std::string name;
        std::vector<std::uint32_t> direct;
        std::vector<std::uint32_t> all;
        friend bool operator==(const Bundle&, const Bundle&) = default;
    };
    std::vector<Bundle> bundles;
    friend bool operator==(const ManifestData&, const ManifestData&) = default;
};

class AssetBundleManifest final : public Asset {
public:
    static constexpr std::string_view TYPE_NAME = "AssetBundleManifest";
    AssetBundleManifest(std::string name, ManifestData data)
        : Asset(std::move(name), AssetKind::Manifest), m_data(std::move(data)) {}

    [[nodiscard]] std::vector<std::string> GetAllAssetBundles() const;
    [[nodiscard]] std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    [[nodiscard]] std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
    [[nodiscard]] const ManifestData& data() const { return m_data; }

private:
    [[nodiscard]] std::vector<std::string> Names(std::string_view bundle, bool all) const;

    ManifestData m_data;
};

}  // namespace moon
