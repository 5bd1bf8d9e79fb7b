#include "engine/Resources.h"

#include <string>

#include "engine/Package.h"
#include "engine/Paths.h"

namespace moon {

namespace {

constexpr std::string_view FOLDER = "assets/Resources/";
constexpr std::string_view TEMPLATE_EXTENSION = ".template.json";

// The file extension of a resource entry: everything from the first "." of its last
// segment, so "town.txt" and "npc.template.json" both lose the whole of it.
std::string_view Stem(std::string_view entry) {
    auto slash = entry.rfind('/');
    auto dot = entry.find('.', slash == std::string_view::npos ? 0 : slash + 1);
    return dot == std::string_view::npos ? entry : entry.substr(0, dot);
}

}  // namespace

std::shared_ptr<const Asset> Resources::Load(std::string_view path) {
    if (!Paths::StaysInside(path)) return nullptr;
    auto package = Package::Open(Paths::ApplicationDataPath());
    if (!package) return nullptr;
    std::string wanted = std::string(FOLDER) + std::string(path);
    for (const std::string& entry : (*package)->Entries()) {
        if (Stem(entry) != wanted) continue;
        auto bytes = (*package)->Read(entry);
        if (!bytes) return nullptr;
        std::string name(path);
        if (entry.ends_with(TEMPLATE_EXTENSION)) {
            return std::make_shared<const TemplateAsset>(std::move(name), std::string(AsText(*bytes)));
        }
        return std::make_shared<const TextAsset>(std::move(name), AssetKind::Text, std::move(*bytes));
    }
    return nullptr;
}

}  // namespace moon
