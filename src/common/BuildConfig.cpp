/*
 * Keeps the one build configuration of the process: built-in JSON defaults, parsed on first use,
 * over which a file beside the package can be merged. Changes replace the contents of the same
 * object, so references from Get stay valid but show new values.
 */
#include "common/BuildConfig.h"

#include <fstream>
#include <sstream>

namespace moon {

namespace detail {
extern const char* const BUILD_CONFIG_DEFAULTS;
}

namespace {

BuildConfig FromDocument(nlohmann::ordered_json document) {
    BuildConfig config;
    config.debugCode = document.value("debugCode", "");
    config.platform = document.value("platform", "");
    // Moved last, because the two fields above are read from it.
    config.document = std::move(document);
    return config;
}

BuildConfig& Current() {
    static BuildConfig config = FromDocument(nlohmann::ordered_json::parse(detail::BUILD_CONFIG_DEFAULTS));
    return config;
}

}  // namespace

const BuildConfig& BuildConfig::Get() { return Current(); }

// Returns null when a key is missing or a step is not an object; an empty path gives the whole
// document. The pointer does not outlast a reload or Reset.
const nlohmann::ordered_json* BuildConfig::Find(std::initializer_list<std::string_view> path) const {
    const nlohmann::ordered_json* node = &document;
    for (auto key : path) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

std::expected<void, std::string> BuildConfig::LoadOverrideBeside(const std::filesystem::path& package) {
    auto path = std::filesystem::absolute(package).lexically_normal();
    // A trailing slash leaves no file name: "/x/game/" becomes "/x/game", so the file is sought in
    // "/x".
    if (!path.has_filename()) path = path.parent_path();
    path = path.parent_path() / OVERRIDE_FILE_NAME;
    std::ifstream in(path, std::ios::binary);
    // The override is optional, so its absence is a success.
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    // Broken JSON yields a discarded value, which is no object either, so one test covers both.
    auto patch = nlohmann::ordered_json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!patch.is_object()) return std::unexpected(path.string() + " is not a JSON object");
    auto merged = Current().document;
    merged.merge_patch(patch);
    // A null in the patch removes a key, so both are checked after merging, on a copy.
    if (!merged.value("debugCode", nlohmann::ordered_json()).is_string() ||
        !merged.value("platform", nlohmann::ordered_json()).is_string()) {
        return std::unexpected(path.string() + ": debugCode and platform must be texts");
    }
    Current() = FromDocument(std::move(merged));
    return {};
}

void BuildConfig::Reset() { Current() = FromDocument(nlohmann::ordered_json::parse(detail::BUILD_CONFIG_DEFAULTS)); }

}  // namespace moon
