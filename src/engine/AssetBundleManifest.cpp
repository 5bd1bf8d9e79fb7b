/*
 * Answers bundle and dependency queries by turning the manifest's stored indices back into names.
 * Both dependency queries go through Names, whose binary search relies on the bundles being sorted
 * by name.
 */
#include "engine/AssetBundleManifest.h"

#include <algorithm>

namespace moon {

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    names.reserve(m_data.bundles.size());
    for (const auto& bundle : m_data.bundles) names.push_back(bundle.name);
    return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
    return Names(bundle, false);
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
    return Names(bundle, true);
}

std::vector<std::string> AssetBundleManifest::Names(std::string_view bundle, bool all) const {
    // Bundles are sorted by name and the lists by index, so the answer comes out sorted.
    auto it = std::lower_bound(m_data.bundles.begin(), m_data.bundles.end(), bundle,
                               [](const ManifestData::Bundle& b, std::string_view name) { return b.name < name; });
    // The search stops at the first name not less than the one asked for, which may be a
    // neighbour: with "a" and "c" stored, "b" lands on "c" and the answer is empty.
    if (it == m_data.bundles.end() || it->name != bundle) return {};
    std::vector<std::string> names;
    const auto& indices = all ? it->all : it->direct;
    names.reserve(indices.size());
    for (std::uint32_t index : indices) names.push_back(m_data.bundles[index].name);
    return names;
}

}  // namespace moon
