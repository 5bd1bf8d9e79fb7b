#include "packer/PackManifest.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "common/BuildConfig.h"

namespace moon::tools {

namespace {

using nlohmann::json;

constexpr std::string_view KNOWN_KEYS[] = {"version", "platform", "packed", "base", "baseLittle", "languages"};

bool IsPlainNameChar(char c, std::string_view extra) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || extra.find(c) != std::string_view::npos;
}

// Why `name` cannot be a folder name on the server, or nothing.
std::optional<std::string> CheckPlainName(std::string_view name, std::string_view extra) {
    if (name.empty()) return "is empty";
    if (name.front() == '.') return "starts with \".\"";
    if (name.find("..") != std::string_view::npos) return "holds \"..\"";
    for (char c : name) {
        if (!IsPlainNameChar(c, extra)) {
            if (c == '/') return "holds \"/\"";
            return "holds a character other than letters, digits, \".\", \"_\", \"-\"" +
                   std::string(extra.empty() ? "" : " and \"" + std::string(extra) + "\"");
        }
    }
    return std::nullopt;
}

std::expected<std::string, std::string> ReadText(const json& value, std::string_view key) {
    if (!value.is_string()) return std::unexpected("\"" + std::string(key) + "\" must be a text");
    return value.get<std::string>();
}

std::expected<std::vector<std::string>, std::string> ReadTexts(const json& value, std::string_view key) {
    std::string wanted = "\"" + std::string(key) + "\" must be a list of texts";
    if (!value.is_array()) return std::unexpected(wanted);
    std::vector<std::string> texts;
    for (const json& item : value) {
        if (!item.is_string()) return std::unexpected(wanted);
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

std::expected<std::vector<Glob>, std::string> ReadGlobs(const json& value, std::string_view key) {
    auto texts = ReadTexts(value, key);
    if (!texts) return std::unexpected(texts.error());
    std::vector<Glob> globs;
    for (const std::string& text : *texts) {
        auto glob = Glob::Parse(text);
        if (!glob) return std::unexpected("\"" + std::string(key) + "\": " + glob.error());
        globs.push_back(std::move(*glob));
    }
    return globs;
}

// The document, refusing bad JSON with the parser's position and a key written twice
// at the top level, which JSON readers disagree about.
std::expected<json, std::string> ParseDocument(std::string_view text) {
    std::set<std::string> seen;
    std::string repeated;
    auto watchKeys = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key && !seen.insert(parsed.get<std::string>()).second &&
            repeated.empty()) {
            repeated = parsed.get<std::string>();
        }
        return true;
    };
    try {
        json document = json::parse(text, watchKeys);
        if (!repeated.empty()) return std::unexpected("the key \"" + repeated + "\" appears twice");
        return document;
    } catch (const json::exception& error) {
        return std::unexpected(std::string("not valid JSON: ") + error.what());
    }
}

}  // namespace

std::optional<std::string> PackManifest::CheckVersion(std::string_view version) {
    if (auto problem = CheckPlainName(version, "+")) return "version \"" + std::string(version) + "\" " + *problem;
    if (version.size() > MAX_VERSION_LENGTH) {
        return "version \"" + std::string(version) + "\" is longer than " + std::to_string(MAX_VERSION_LENGTH) +
               " characters";
    }
    std::string lower(version);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (lower.find("html") != std::string::npos) {
        return "version \"" + std::string(version) +
               "\" holds \"html\"; the launcher takes such a version.txt for an "
               "error page";
    }
    return std::nullopt;
}

std::expected<PackManifest, std::string> PackManifest::Parse(std::string_view text) {
    auto document = ParseDocument(text);
    if (!document) return std::unexpected(document.error());
    if (!document->is_object()) return std::unexpected("the manifest must be a JSON object");
    for (const auto& [key, value] : document->items()) {
        if (std::find(std::begin(KNOWN_KEYS), std::end(KNOWN_KEYS), key) == std::end(KNOWN_KEYS)) {
            return std::unexpected("unknown key \"" + key +
                                   "\" (known: version, platform, packed, base, baseLittle, languages)");
        }
    }

    PackManifest manifest;
    if (!document->contains("version")) return std::unexpected("\"version\" is missing");
    auto version = ReadText(document->at("version"), "version");
    if (!version) return std::unexpected(version.error());
    if (auto problem = CheckVersion(*version)) return std::unexpected(*problem);
    manifest.version = std::move(*version);

    manifest.platform = BuildConfig::Get().platform;
    if (document->contains("platform")) {
        auto platform = ReadText(document->at("platform"), "platform");
        if (!platform) return std::unexpected(platform.error());
        manifest.platform = std::move(*platform);
    }
    if (auto problem = CheckPlainName(manifest.platform, "")) {
        return std::unexpected("platform \"" + manifest.platform + "\" " + *problem);
    }

    if (document->contains("packed")) {
        auto packed = ReadGlobs(document->at("packed"), "packed");
        if (!packed) return std::unexpected(packed.error());
        manifest.packed = std::move(*packed);
    }
    if (document->contains("base")) {
        auto base = ReadGlobs(document->at("base"), "base");
        if (!base) return std::unexpected(base.error());
        manifest.base = std::move(*base);
    }
    manifest.baseLittle = manifest.base;
    if (document->contains("baseLittle")) {
        auto little = ReadGlobs(document->at("baseLittle"), "baseLittle");
        if (!little) return std::unexpected(little.error());
        manifest.baseLittle = std::move(*little);
    }

    if (document->contains("languages")) {
        auto languages = ReadTexts(document->at("languages"), "languages");
        if (!languages) return std::unexpected(languages.error());
        for (const std::string& code : *languages) {
            if (auto problem = CheckPlainName(code, "")) {
                return std::unexpected("language \"" + code + "\" " + *problem);
            }
            if (std::count(languages->begin(), languages->end(), code) > 1) {
                return std::unexpected("language \"" + code + "\" is listed twice");
            }
        }
        manifest.languages = std::move(*languages);
    }
    return manifest;
}

}  // namespace moon::tools
