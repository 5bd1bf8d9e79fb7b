#pragma once
// The deployment settings of this build: debug code, platform folder, content hosts,
// collection endpoints, keys. config/build-config.json is compiled in as the
// defaults; a file of the same form named "build-config.json" beside the package
// overrides it key by key (a JSON merge patch). Loaded once at start on the main
// thread, read-only after that.

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace moon {

struct BuildConfig {
    std::string debugCode;  // the four-letter word that switches developer logs on
    std::string platform;   // platform folder: first segment of every content key
    nlohmann::ordered_json document;  // the whole merged configuration

    [[nodiscard]] static const BuildConfig& Get();

    // The value at a path of object keys, or nullptr when any step is missing or not
    // an object: an override may have replaced a section with anything.
    [[nodiscard]] const nlohmann::ordered_json* Find(std::initializer_list<std::string_view> path) const;

    // Applies `<package's folder>/build-config.json` when it exists. A file that is
    // not a JSON object is refused with the reason, and the settings stay as they were.
    [[nodiscard]] static std::expected<void, std::string> LoadOverrideBeside(const std::filesystem::path& package);
    // Back to the compiled-in defaults.
    static void Reset();

    static constexpr const char* OVERRIDE_FILE_NAME = "build-config.json";
};

}  // namespace moon
