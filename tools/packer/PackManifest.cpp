/*
 * Turns the text of manifest.json into a PackManifest, stopping at the first problem with a
 * message that names the key, bundle or value at fault. Parse checks the top-level keys, then
 * reads them one after another, leaving the nested "bundles" and "scripts" objects to their own
 * readers. Bundles are checked twice: each entry by itself, then all together for unknown
 * dependencies and cycles. The name checks return the end of a sentence, such as "is empty", and
 * the caller puts the subject in front.
 */
#include "packer/PackManifest.h"

#include <algorithm>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "common/BuildConfig.h"
#include "engine/Paths.h"
#include "packer/JsonFields.h"

namespace moon::tools {

namespace {

using nlohmann::json;

// Parse refuses a key that is not listed here, so a new manifest key needs an entry as well as the
// code that reads it.
constexpr std::string_view KNOWN_KEYS[] = {"version", "platform", "packed",  "base",
                                           "baseLittle", "languages", "bundles", "scripts"};
constexpr std::string_view BUNDLE_KEYS[] = {"folder", "dependencies"};
constexpr std::string_view SCRIPT_KEYS[] = {"main", "config"};
constexpr std::string_view BUNDLE_EXTENSION = ".ab";
constexpr std::string_view SCRIPT_FOLDER = "lua";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Compares ASCII ranges directly, so the result does not depend on the locale and bytes of
// non-ASCII letters are refused. `extra` holds further characters the caller allows.
bool IsPlainNameChar(char c, std::string_view extra) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || extra.find(c) != std::string_view::npos;
}

// Why `name` cannot be a folder name on the server, or nothing.
std::optional<std::string> CheckPlainName(std::string_view name, std::string_view extra) {
    if (name.empty()) return "is empty";
    // Covers "." and ".." as well as hidden names such as ".git"; the next test catches ".."
    // further in, as in "a..b".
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

// An empty list is accepted and gives no globs. The first glob that does not parse refuses the
// whole list, with the key put before Glob's own message.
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

// A folder below the source folder, as "bundles" and "scripts" name them; `what` says
// whose folder it is in a refusal.
std::expected<std::string, std::string> ReadFolder(const json& value, std::string_view key, std::string_view what) {
    auto folder = ReadText(value, key);
    if (!folder) return std::unexpected(std::string(what) + ": " + folder.error());
    if (!Paths::StaysInside(*folder)) {
        return std::unexpected(std::string(what) + ": folder " + Quoted(*folder) +
                               " is not a relative path that stays inside the source folder");
    }
    return folder;
}

// Reads either form of an entry: "ui/village.ab": "art/village", or an object with "folder" and
// optional "dependencies". Whether the dependencies exist cannot be told yet, since other entries
// may still be unread; ReadBundles checks that afterwards.
std::expected<BundleEntry, std::string> ReadBundle(const std::string& path, const json& value) {
    std::string what = "bundle " + Quoted(path);
    if (auto problem = PackManifest::CheckBundlePath(path)) return std::unexpected(what + " " + *problem);
    BundleEntry bundle{.path = path};
    // The short form names just the folder, so the bundle keeps an empty dependency list.
    if (value.is_string()) {
        auto folder = ReadFolder(value, "folder", what);
        if (!folder) return std::unexpected(folder.error());
        bundle.folder = std::move(*folder);
        return bundle;
    }
    if (!value.is_object()) {
        return std::unexpected(what + " must be a folder or {\"folder\": ..., \"dependencies\": [...]}");
    }
    // Without this, a misspelt "dependencies" would be ignored and the bundle would be read as
    // having none.
    if (auto unknown = FindUnknownKey(value, BUNDLE_KEYS)) return std::unexpected(what + ": " + *unknown);
    if (!value.contains("folder")) return std::unexpected(what + ": \"folder\" is missing");
    auto folder = ReadFolder(value.at("folder"), "folder", what);
    if (!folder) return std::unexpected(folder.error());
    bundle.folder = std::move(*folder);
    if (value.contains("dependencies")) {
        auto dependencies = ReadTexts(value.at("dependencies"), "dependencies");
        if (!dependencies) return std::unexpected(what + ": " + dependencies.error());
        for (const std::string& dependency : *dependencies) {
            if (std::count(dependencies->begin(), dependencies->end(), dependency) > 1) {
                return std::unexpected(what + " lists the dependency " + Quoted(dependency) + " twice");
            }
        }
        bundle.dependencies = std::move(*dependencies);
    }
    return bundle;
}

// The first dependency cycle among `bundles` (sorted by path), as the paths round it
// with the first one repeated at the end; empty when there is none. Walks in path and
// listing order, so the same manifest always names the same cycle.
std::vector<std::string> FindCycle(const std::vector<BundleEntry>& bundles) {
    // New is not visited yet, OnPath is on the chain being walked now, Done is finished with no
    // cycle found through it. Meeting an OnPath bundle again is what proves a cycle.
    enum class Mark { New, OnPath, Done };
    // The keys are views of the paths in `bundles`, which must stay unchanged during the walk.
    std::map<std::string_view, std::size_t> indexOf;
    for (std::size_t i = 0; i < bundles.size(); ++i) indexOf.emplace(bundles[i].path, i);
    std::vector<Mark> marks(bundles.size(), Mark::New);
    std::vector<std::size_t> path;
    std::vector<std::string> cycle;
    // A depth-first walk that returns true as soon as a cycle is stored. It is a std::function
    // because the lambda has to call itself; the recursion goes as deep as the longest dependency
    // chain.
    std::function<bool(std::size_t)> visit = [&](std::size_t at) {
        marks[at] = Mark::OnPath;
        path.push_back(at);
        for (const std::string& dependency : bundles[at].dependencies) {
            // at() throws for a path that is not in the list, so unknown dependencies must be
            // refused before the walk starts.
            std::size_t next = indexOf.at(dependency);
            if (marks[next] == Mark::OnPath) {
                // Only the part of the chain from the repeated bundle on is the cycle. With the
                // chain a, b, c and c depending on b, the result is b, c, b; a merely leads there
                // and is left out.
                auto from = std::find(path.begin(), path.end(), next);
                for (auto it = from; it != path.end(); ++it) cycle.push_back(bundles[*it].path);
                cycle.push_back(bundles[next].path);
                return true;
            }
            // Done bundles are skipped, so one that many others share is walked once.
            if (marks[next] == Mark::New && visit(next)) return true;
        }
        path.pop_back();
        marks[at] = Mark::Done;
        return false;
    };
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        if (marks[i] == Mark::New && visit(i)) break;
    }
    return cycle;
}

// Reads the entries one by one, then checks what can only be seen with the full list. An empty
// object is accepted and gives an empty list.
std::expected<std::vector<BundleEntry>, std::string> ReadBundles(const json& value) {
    if (!value.is_object()) return std::unexpected("\"bundles\" must be an object of bundle paths and their folders");
    std::vector<BundleEntry> bundles;
    for (const auto& [path, entry] : value.items()) {
        auto bundle = ReadBundle(path, entry);
        if (!bundle) return std::unexpected(bundle.error());
        bundles.push_back(std::move(*bundle));
    }
    // The order decides where FindCycle starts and so which cycle is named.
    std::sort(bundles.begin(), bundles.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    for (const BundleEntry& bundle : bundles) {
        for (const std::string& dependency : bundle.dependencies) {
            // Caught here for a clearer message; FindCycle would report it as a cycle of one
            // bundle.
            if (dependency == bundle.path) {
                return std::unexpected("bundle " + Quoted(bundle.path) + " depends on itself");
            }
            bool known = std::any_of(bundles.begin(), bundles.end(),
                                     [&](const BundleEntry& other) { return other.path == dependency; });
            if (!known) {
                return std::unexpected("bundle " + Quoted(bundle.path) + " depends on " + Quoted(dependency) +
                                       ", which is not a bundle of \"bundles\"");
            }
        }
    }
    // Has to follow the loop above, which makes sure that each dependency is found in the list.
    // Two bundles that need each other read "a.ab -> b.ab -> a.ab".
    if (auto cycle = FindCycle(bundles); !cycle.empty()) {
        std::string round;
        for (const std::string& path : cycle) round += (round.empty() ? "" : " -> ") + path;
        return std::unexpected("the bundles depend on each other in a cycle: " + round);
    }
    return bundles;
}

// "main" is required once "scripts" is given, while "config" may be left out and then keeps its
// default in ScriptFolders.
std::expected<ScriptFolders, std::string> ReadScripts(const json& value) {
    if (!value.is_object()) {
        return std::unexpected("\"scripts\" must be an object: {\"main\": folder, \"config\": folder}");
    }
    if (auto unknown = FindUnknownKey(value, SCRIPT_KEYS)) return std::unexpected("\"scripts\": " + *unknown);
    if (!value.contains("main")) return std::unexpected("\"scripts\": \"main\" is missing");
    ScriptFolders scripts;
    auto main = ReadFolder(value.at("main"), "main", "\"scripts\"");
    if (!main) return std::unexpected(main.error());
    scripts.main = std::move(*main);
    if (value.contains("config")) {
        auto config = ReadFolder(value.at("config"), "config", "\"scripts\"");
        if (!config) return std::unexpected(config.error());
        scripts.config = std::move(*config);
    }
    return scripts;
}

}  // namespace

// Opens the same walk to callers outside the parser. Each dependency must be the path of a bundle
// in the list, or the lookup throws std::out_of_range.
std::vector<std::string> FindBundleCycle(const std::vector<BundleEntry>& bundles) { return FindCycle(bundles); }

// Allows "+" on top of the plain name characters, so "1.2.0+45" passes the character check. The
// tests run in order and the first problem is the one returned.
std::optional<std::string> PackManifest::CheckVersion(std::string_view version) {
    if (auto problem = CheckPlainName(version, "+")) return "version \"" + std::string(version) + "\" " + *problem;
    if (version.size() > MAX_VERSION_LENGTH) {
        return "version \"" + std::string(version) + "\" is longer than " + std::to_string(MAX_VERSION_LENGTH) +
               " characters";
    }
    // Lowercased so that "1.0-HTML" is caught too. Adding 32 is enough, since CheckPlainName has
    // already refused everything outside ASCII.
    std::string lower(version);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (lower.find("html") != std::string::npos) {
        return "version \"" + std::string(version) +
               "\" holds \"html\"; the launcher takes such a version.txt for an "
               "error page";
    }
    return std::nullopt;
}

std::optional<std::string> PackManifest::CheckBundlePath(std::string_view path) {
    // The size test refuses a bare ".ab". "ui/.ab" gets past it but fails below, where its last
    // segment starts with ".".
    if (path.size() <= BUNDLE_EXTENSION.size() || !path.ends_with(BUNDLE_EXTENSION)) {
        return "does not end in \"" + std::string(BUNDLE_EXTENSION) + "\" after a name";
    }
    // Takes one segment per round. In "ui//a.ab" the rest after "ui/" starts with "/", so the next
    // segment is empty and refused. Without a slash, substr(0, npos) takes all that is left and
    // the loop ends.
    for (std::string_view rest = path; !rest.empty();) {
        std::size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        if (segment.empty()) return "has an empty segment (a leading, doubled or trailing \"/\")";
        if (std::any_of(segment.begin(), segment.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
            return "is not lower case";
        }
        if (auto problem = CheckPlainName(segment, "")) return "has a segment that " + *problem;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    // With no "/" in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is the
    // file name.
    std::string_view file = path.substr(path.rfind('/') + 1);
    // Compared without the folder, so these two names are refused in any folder and a listed
    // bundle cannot take a path that ScriptBundlePaths gives out for them.
    if (file == LUA_MAIN_BUNDLE || file == LUA_CONFIG_BUNDLE) {
        return "has a script bundle's name; the script bundles come from \"scripts\"";
    }
    return std::nullopt;
}

// One path per language, or a single one when there are no languages: with "en" and "de", "x.ab"
// gives "lua/en/x.ab" and "lua/de/x.ab" but no "lua/x.ab". Only the presence of `scripts` is
// tested, not whether a config folder was named.
std::vector<std::string> PackManifest::ScriptBundlePaths(std::string_view bundleFile) const {
    std::vector<std::string> paths;
    if (!scripts) return paths;
    std::string folder(SCRIPT_FOLDER);
    if (languages.empty()) paths.push_back(folder + "/" + std::string(bundleFile));
    for (const std::string& code : languages) paths.push_back(folder + "/" + code + "/" + std::string(bundleFile));
    return paths;
}

// Returns a complete manifest or the first refusal, never a half-filled one. Only "version" is
// required; the other keys may be missing.
std::expected<PackManifest, std::string> PackManifest::Parse(std::string_view text) {
    auto document = ParseJson(text);
    if (!document) return std::unexpected(document.error());
    if (!document->is_object()) return std::unexpected("the manifest must be a JSON object");
    if (auto unknown = FindUnknownKey(*document, KNOWN_KEYS)) return std::unexpected(*unknown);

    PackManifest manifest;
    if (!document->contains("version")) return std::unexpected("\"version\" is missing");
    auto version = ReadText(document->at("version"), "version");
    if (!version) return std::unexpected(version.error());
    if (auto problem = CheckVersion(*version)) return std::unexpected(*problem);
    manifest.version = std::move(*version);

    // The build's own platform stands in when the manifest names none. The check below runs on
    // either value, because the name becomes the first part of the file keys.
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
    // Has to come after "base" is read, as it copies the result. A missing "baseLittle" therefore
    // means the same files as "base", while an empty list means none.
    manifest.baseLittle = manifest.base;
    if (document->contains("baseLittle")) {
        auto little = ReadGlobs(document->at("baseLittle"), "baseLittle");
        if (!little) return std::unexpected(little.error());
        manifest.baseLittle = std::move(*little);
    }

    if (document->contains("languages")) {
        auto languages = ReadTexts(document->at("languages"), "languages");
        if (!languages) return std::unexpected(languages.error());
        // Codes become folder names in ScriptBundlePaths, hence the plain name check; a repeated
        // code would give the same bundle path twice. The comparison is exact, so "en" and "EN"
        // count as two languages.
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

    if (document->contains("bundles")) {
        auto bundles = ReadBundles(document->at("bundles"));
        if (!bundles) return std::unexpected(bundles.error());
        manifest.bundles = std::move(*bundles);
        // Set by the presence of the key, so an empty "bundles" object turns it on too. "scripts"
        // sets the same flag, and either one is enough.
        manifest.manifestBundle = true;
    }
    if (document->contains("scripts")) {
        auto scripts = ReadScripts(document->at("scripts"));
        if (!scripts) return std::unexpected(scripts.error());
        manifest.scripts = std::move(*scripts);
        manifest.manifestBundle = true;
    }
    return manifest;
}

}  // namespace moon::tools
