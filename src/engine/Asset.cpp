/*
 * Names asset kinds, range-checks raw kind numbers and finds material properties by a linear scan.
 */
#include "engine/Asset.h"

namespace moon {

std::string_view ToString(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text: return "Text";
        case AssetKind::Bytes: return "Bytes";
        case AssetKind::Texture: return "Texture";
        case AssetKind::Sprite: return "Sprite";
        case AssetKind::Font: return "Font";
        case AssetKind::Material: return "Material";
        case AssetKind::Shader: return "Shader";
        case AssetKind::Template: return "Template";
        case AssetKind::Manifest: return "Manifest";
    }
    return "Unknown";
}

// The two bounds suffice only while the AssetKind values stay contiguous: 0 and 10 fail, 1 to 9
// pass. A kind added after Manifest needs the upper bound moved.
bool IsKnownAssetKind(std::uint16_t value) {
    return value >= static_cast<std::uint16_t>(AssetKind::Text) &&
           value <= static_cast<std::uint16_t>(AssetKind::Manifest);
}

const MaterialProperty* MaterialAsset::FindProperty(std::string_view propertyName) const {
    for (const auto& property : m_data.properties) {
        if (property.name == propertyName) return &property;
    }
    return nullptr;
}

}  // namespace moon
