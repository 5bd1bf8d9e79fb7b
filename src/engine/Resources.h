#pragma once
// The application's built-in resources: files shipped inside the application package
// below "assets/Resources/", never hot-updated and never in a file list (block maps,
// editor templates). A resource is named by its path below that folder without its
// extension, as content refers to it: "maps/town" is "assets/Resources/maps/town.txt".
// A ".template.json" file is a template; any other file is text (its bytes as they
// are). The package is the one at the application data path. Main thread.
//
//   auto map = Resources::Load<TextAsset>("maps/town");

#include <memory>
#include <string_view>

#include "engine/Asset.h"

namespace moon {

class Resources {
public:
    // The resource of that name, or nullptr when the package has none (or cannot be
    // opened, or the name climbs out of the folder).
    [[nodiscard]] static std::shared_ptr<const Asset> Load(std::string_view path);

    template <class T>
    [[nodiscard]] static std::shared_ptr<const T> Load(std::string_view path) {
        return std::dynamic_pointer_cast<const T>(Load(path));
    }
};

}  // namespace moon
