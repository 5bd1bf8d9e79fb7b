/*
 * Turns a source folder into the content of one release, held in a ContentSource. Read parses the
 * manifest first, since the platform prefix, globs and bundle folders come from it, then walks
 * files/, builds the bundles, and sorts both into one key-ordered list. Only then are globs
 * matched, so bundles can be selected like plain files; settings and resources follow. Paths from
 * the source folder go through Resolve or a canonical check, which keep links inside the root. The
 * first problem ends the run with a refusal naming the path. Afterwards Select, FileList and
 * ReadBytes work on the finished list.
 */
#include "packer/ContentSource.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "common/FirstResource.h"
#include "common/FirstUtil.h"
#include "engine/Paths.h"
#include "packer/ContentBundles.h"
#include "shared/Files.h"

namespace moon::tools {

namespace {

namespace fs = std::filesystem;

// Looked up as a regular file directly in the source folder; Read fails when it is missing,
// because nothing else can be interpreted without it.
constexpr std::string_view MANIFEST_FILE = "manifest.json";
constexpr std::string_view SETTINGS_FOLDER = "settings";
constexpr std::string_view FILES_FOLDER = "files";
constexpr std::string_view RESOURCES_FOLDER = "resources";
constexpr std::string_view LANGS_FOLDER = "Langs";
constexpr std::string_view LANG_FILE = "FirstLang.txt";
constexpr std::string_view CHECK_FILE = "check.txt";
constexpr std::string_view LOADING_FOLDER = "Loading";
constexpr std::string_view BACKGROUND_FILE = "bg_loading.png";
constexpr std::string_view PICTURES_FOLDER = "replacePic";
// Files directly in settings/ that go into m_settings under their own names. ReadSettings compares
// names exactly, case included, so a file called gamedefine.txt is refused.
constexpr std::string_view PACKED_SETTINGS[] = {"gameDefine.txt", "ConstDefine.txt", "FirstLang.txt", "Priority.txt",
                                                "dict.dict"};
// Used only as text in refusals. It has to be kept in step with PACKED_SETTINGS and the branches
// of ReadSettings by hand; nothing checks that they agree.
constexpr std::string_view KNOWN_SETTINGS =
    "gameDefine.txt, ConstDefine.txt, FirstLang.txt, Priority.txt, Langs/<code>/FirstLang.txt, "
    "Loading/bg_loading.png, dict.dict, replacePic/<picture>, check.txt";

// The length of the UTF-8 sequence at the start of `text`, 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text) {
    // Needs a non-empty `text`, since the lead byte is read without a size check; both callers
    // loop only while something is left. The cast keeps bytes from 0x80 up from turning negative
    // where char is signed.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // The lead byte gives the length: 0xC3 0xA9 has lead 0xC3, so 2. Leads 0x80 to 0xC1 give 0,
    // being continuation bytes or the start of overlong two-byte forms. 0xF5 and above pass as 4
    // here and are stopped by the next line.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    // Each following byte must have the form 10xxxxxx. The size check above makes these reads, and
    // those of byte(1) below, stay within `text`.
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) || (lead == 0xF0 && byte(1) < 0x90) ||
        (lead == 0xF4 && byte(1) >= 0x90)) {
        return 0;
    }
    return length;
}

// The name with control characters and stray bytes spelt out, for error lines.
std::string Printable(std::string_view name) {
    // Only for display: the result is never used to open a file. A byte 0x1B becomes \x1b and a
    // stray 0xFF becomes \xff, while valid UTF-8 beyond ASCII is copied whole.
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    while (!name.empty()) {
        std::size_t length = Utf8SequenceLength(name);
        unsigned char c = static_cast<unsigned char>(name.front());
        if (c == '\t') {
            text += "\\t";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            text += "\\x";
            text += HEX[c >> 4];
            text += HEX[c & 0xF];
            // A stray byte has length 0, and removing nothing from `name` would loop forever.
            // Stepping one byte also lets decoding pick up again at the next valid sequence.
            length = 1;
        } else {
            text.append(name.substr(0, length));
        }
        name.remove_prefix(length);
    }
    return text;
}

// The refusal of a settings file, naming every one there is: a misspelt name is the
// usual reason.
std::string UnknownSettings(std::string_view shown) {
    return std::string(shown) + " is not a settings file the packer knows (" + std::string(KNOWN_SETTINGS) + ")";
}

// Purely lexical, so it also works for paths that do not exist or cannot be read. With the source
// folder as root, a refusal shows settings/dict.dict and not the full path on this machine.
std::string SourceName(const fs::path& root, const fs::path& path) {
    return Printable(path.lexically_relative(root).generic_string());
}

// `path` (below the canonical `root`) with a link in its last step followed; nothing
// when there is no such file. A link must stay inside the source folder.
std::expected<std::optional<fs::path>, std::string> Resolve(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link is not taken for a missing
    // entry: it gets past the next line and is refused by the canonical call below. The not_found
    // test comes before the `ec` test because a missing path may set `ec` too, and callers treat
    // absence as an answer, not an error.
    fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) return std::unexpected(SourceName(root, path) + ": " + ec.message());
    // Returned as it came: with a canonical parent and no link in the last step, the path is
    // canonical already. FileScan relies on this when it compares folders by path.
    if (status.type() != fs::file_type::symlink) return path;
    fs::path target = fs::canonical(path, ec);
    if (ec) return std::unexpected(SourceName(root, path) + " is a link to nothing");
    // Tested on the fully resolved target, so a chain of links is judged by where it ends and not
    // by its first hop.
    if (!LiesUnder(target, root)) {
        return std::unexpected(SourceName(root, path) + " links outside the source folder, to " + target.string());
    }
    return target;
}

// The folder's entries in byte order of their names.
std::expected<std::vector<fs::path>, std::string> ListFolder(const fs::path& root, const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> entries;
    // A failed increment sets `ec` and ends the loop, so a listing that breaks off halfway is
    // reported below and not passed on as a shorter folder.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    if (ec) return std::unexpected("cannot list " + SourceName(root, folder) + ": " + ec.message());
    // directory_iterator promises no order. Sorting makes the walk, the first refusal shown and
    // the order of m_settings the same on every machine.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    return entries;
}

// Reads one file the source must have or has just listed. A missing path, a folder and a special
// file all give the same refusal; a bad link gives the one from Resolve.
std::expected<Bytes, std::string> ReadRegularFile(const fs::path& root, const fs::path& path) {
    auto resolved = Resolve(root, path);
    if (!resolved) return std::unexpected(resolved.error());
    std::error_code ec;
    if (!*resolved || !fs::is_regular_file(**resolved, ec)) {
        return std::unexpected(SourceName(root, path) + " is not a file");
    }
    return ReadFileBytes(**resolved);
}

// Walks a folder of the source (files/, a bundle's folder) and everything below it,
// following links that stay inside the source; `shownFolder` is how refusals name it.
class FileScan {
public:
    // `root` is kept by reference and has to outlive the scan. Use one FileScan per top folder:
    // start it with Walk and an empty `relative`, and take the files only if that succeeded.
    FileScan(const fs::path& root, std::string shownFolder) : m_root(root), m_shownFolder(std::move(shownFolder)) {}

    // Depth first: a file is recorded and a folder is walked at once, with `relative` growing by
    // one step. For files/ui/a.png the inner call gets "ui" and records "ui/a.png". The recorded
    // path uses the names met on the way, even where a link leads elsewhere, while `file` holds
    // the resolved location.
    std::expected<void, std::string> Walk(const fs::path& folder, const std::string& relative) {
        m_ancestors.push_back(folder);
        auto entries = ListFolder(m_root, folder);
        if (!entries) return std::unexpected(entries.error());
        for (const fs::path& entry : *entries) {
            std::string path = (relative.empty() ? "" : relative + "/") + entry.filename().string();
            std::string shown = m_shownFolder + "/" + Printable(path);
            // Checked before the entry is touched, and on the whole relative path, because that is
            // the string that later becomes part of a key.
            if (auto problem = ContentSource::CheckEntryName(path)) return std::unexpected(shown + " " + *problem);
            auto real = Resolve(m_root, entry);
            if (!real) return std::unexpected(real.error());
            if (!*real) return std::unexpected(shown + " vanished while the source was read");
            std::error_code ec;
            fs::file_status status = fs::status(**real, ec);
            if (fs::is_directory(status)) {
                // Only folders on the current branch count. A link files/a/up to files/ is
                // refused, as it would recurse without end, but a link files/b to files/a is
                // allowed and yields the same files under both a/ and b/.
                if (std::find(m_ancestors.begin(), m_ancestors.end(), **real) != m_ancestors.end()) {
                    return std::unexpected(shown + " links back to a folder that holds it");
                }
                if (auto walked = Walk(**real, path); !walked) return walked;
            } else if (fs::is_regular_file(status)) {
                m_files.push_back({.path = path, .file = **real});
            } else {
                return std::unexpected(shown + " is neither a file nor a folder");
            }
        }
        // Skipped on the error returns above, which is harmless because a failed scan is dropped
        // by its caller.
        m_ancestors.pop_back();
        return {};
    }

    // In walk order, which one folder always gives alike: each folder's entries by name.
    std::vector<FolderFile> TakeFiles() { return std::move(m_files); }

private:
    const fs::path& m_root;
    std::string m_shownFolder;
    std::vector<fs::path> m_ancestors;  // the folders being walked, against link loops
    std::vector<FolderFile> m_files;
};

// Why the planned bundles cannot stand beside the resources, or nothing: two with one
// key, or one whose key would have to be a folder of the other's.
std::optional<std::string> FindCollision(const std::vector<SourceFile>& files, std::size_t prefix,
                                         const std::vector<PlannedBundle>& planned) {
    // Files and bundles are put into one sorted list so that both kinds of clash can be found by
    // order. On equal paths the bundle comes first, so the message reads "the bundle ui/a.ab
    // collides with files/ui/a.ab".
    struct Entry {
        std::string path;   // below the platform folder
        bool resource;      // a file of files/, which sorts after a bundle of the same path
        std::string shown;  // as a refusal names it
        bool operator<(const Entry& other) const {
            return std::tie(path, resource) < std::tie(other.path, other.resource);
        }
    };
    std::vector<Entry> entries;
    for (const SourceFile& file : files) {
        // `prefix` is the platform's length plus the slash: with Android it is 8, and
        // Android/ui/a.png becomes ui/a.png, comparable with a bundle's path.
        std::string path = file.key.substr(prefix);
        entries.push_back({path, true, std::string(FILES_FOLDER) + "/" + Printable(path)});
    }
    for (const PlannedBundle& bundle : planned) {
        entries.push_back({bundle.path, false, std::string(bundle.what) + " " + bundle.path});
    }
    std::sort(entries.begin(), entries.end());
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].path == entries[i + 1].path) {
            return "the " + entries[i].shown + " collides with " + entries[i + 1].shown;
        }
    }
    // Looking at the next neighbour would not do here: with "ui", "ui-old" and "ui/a.png", the
    // middle one sorts between the clashing two because '-' comes before '/'. Searching for "ui/"
    // jumps straight to the first entry below that folder, if there is one.
    for (const Entry& entry : entries) {
        std::string folder = entry.path + "/";
        auto below = std::lower_bound(entries.begin(), entries.end(), Entry{folder, false, {}});
        if (below != entries.end() && below->path.starts_with(folder)) {
            return "the " + below->shown + " needs a folder where the " + entry.shown + " is a file";
        }
    }
    return std::nullopt;
}

// An empty list matches nothing, so an empty "base" or "baseLittle" puts no file in that set.
bool AnyMatches(const std::vector<Glob>& globs, std::string_view path) {
    return std::any_of(globs.begin(), globs.end(), [&](const Glob& glob) { return glob.Matches(path); });
}

// Returns the refusal for the first glob that selects nothing, so a mistyped pattern stops the run
// and does not quietly leave files out. When there are no paths, any glob is refused.
std::optional<std::string> FindUnmatched(const std::vector<Glob>& globs, std::string_view key,
                                         const std::vector<std::string_view>& paths) {
    for (const Glob& glob : globs) {
        if (std::none_of(paths.begin(), paths.end(), [&](std::string_view path) { return glob.Matches(path); })) {
            return "\"" + std::string(key) + "\" glob \"" + glob.text() + "\" matches no file in files/ and no bundle";
        }
    }
    return std::nullopt;
}

}  // namespace

// Returns the rest of a sentence that callers put after the shown name, or nothing when the name
// will do. Tabs and line breaks are control characters too, but are tested first to get their own
// messages.
std::optional<std::string> ContentSource::CheckEntryName(std::string_view name) {
    if (name.find('\t') != std::string_view::npos) return "has a tab in its name, which a file list cannot carry";
    if (name.find_first_of("\r\n") != std::string_view::npos) {
        return "has a line break in its name, which a file list cannot carry";
    }
    for (std::string_view rest = name; !rest.empty();) {
        std::size_t length = Utf8SequenceLength(rest);
        if (length == 0) return "has a name that is not UTF-8, which a file list cannot carry";
        if (static_cast<unsigned char>(rest.front()) < 0x20 || rest.front() == 0x7F) {
            return "has a control character in its name";
        }
        rest.remove_prefix(length);
    }
    if (!Paths::StaysInside(name)) return "has a name that is not a plain relative path (backslash?)";
    return std::nullopt;
}

// The steps build on each other: the manifest supplies the platform for the keys, bundles are
// checked against the files already listed, and globs need the complete list. Keep that order when
// adding a step.
std::expected<ContentSource, std::string> ContentSource::Read(const fs::path& folder, const SourceOptions& options) {
    std::error_code ec;
    // Made canonical once, up front, because Resolve and the bundle folder check compare real
    // paths against it; a root reached through a link would make its own content look as if it lay
    // outside.
    fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec)) {
        return std::unexpected("source folder " + folder.string() + " does not exist");
    }

    ContentSource source;
    source.m_folder = root;
    auto manifestText = ReadRegularFile(root, root / MANIFEST_FILE);
    if (!manifestText) return std::unexpected(manifestText.error());
    auto manifest = PackManifest::Parse(AsText(*manifestText));
    if (!manifest) return std::unexpected(std::string(MANIFEST_FILE) + ": " + manifest.error());
    source.m_manifest = std::move(*manifest);
    // The option replaces the manifest's version before ReadBundles passes the manifest on, so
    // everything after this point sees one version.
    if (!options.version.empty()) {
        if (auto problem = PackManifest::CheckVersion(options.version)) return std::unexpected(*problem);
        source.m_manifest.version = options.version;
    }
    // Refused and not ignored: otherwise a caller asking for signed output would get a release
    // with nothing signed and no word about it.
    if (!options.signKey.empty() && !source.m_manifest.scripts) {
        return std::unexpected("a signing key only applies to script bundles, and the manifest has no \"scripts\"");
    }

    auto files = Resolve(root, root / FILES_FOLDER);
    if (!files) return std::unexpected(files.error());
    if (!*files || !fs::is_directory(**files, ec)) {
        return std::unexpected("source folder " + root.string() + " has no files/ folder");
    }
    FileScan scan(root, std::string(FILES_FOLDER));
    if (auto walked = scan.Walk(**files, ""); !walked) return std::unexpected(walked.error());
    for (const FolderFile& found : scan.TakeFiles()) {
        // The bytes are read for size and checksum and then dropped, so files/ is not held in
        // memory as a whole. ReadBytes reads a file again on demand and compares it with these
        // values.
        auto bytes = ReadFileBytes(found.file);
        if (!bytes) return std::unexpected(bytes.error());
        source.m_files.push_back({.key = source.m_manifest.platform + "/" + found.path,
                                  .file = found.file,
                                  .size = bytes->size(),
                                  .crc = FirstUtil::CRC32(*bytes)});
    }
    if (auto bundles = source.ReadBundles(options.signKey); !bundles) return std::unexpected(bundles.error());
    // Needed because bundles were appended after the files, and because walk order is not key
    // order: the walk gives a/x before a.txt, while '.' sorts before '/'. Select and FileList
    // inherit this order.
    std::sort(source.m_files.begin(), source.m_files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });

    const PackManifest& chosen = source.m_manifest;
    std::size_t prefix = chosen.platform.size() + 1;
    std::vector<std::string_view> paths;
    for (SourceFile& file : source.m_files) {
        std::string_view path = std::string_view(file.key).substr(prefix);
        // A view into the key held by m_files, so that list must not be changed while `paths` is
        // in use.
        paths.push_back(path);
        // Without a "packed" list every file is packed, whereas a present but empty list packs
        // none. "base" and "baseLittle" have no such default.
        file.packed = !chosen.packed || AnyMatches(*chosen.packed, path);
        file.base = AnyMatches(chosen.base, path);
        file.baseLittle = AnyMatches(chosen.baseLittle, path);
    }
    for (auto [key, globs] : {std::pair{"packed", chosen.packed ? &*chosen.packed : nullptr},
                              std::pair{"base", &chosen.base}, std::pair{"baseLittle", &chosen.baseLittle}}) {
        // Null stands for a manifest without "packed", where there are no globs to check.
        if (!globs) continue;
        if (auto unmatched = FindUnmatched(*globs, key, paths)) return std::unexpected(*unmatched);
    }

    if (auto settings = source.ReadSettings(); !settings) return std::unexpected(settings.error());
    if (auto resources = source.ReadResources(); !resources) return std::unexpected(resources.error());
    return source;
}

// resources/ is optional, and its absence leaves m_resources empty. Unlike files/, the bytes stay
// in memory, under paths without the platform prefix; they do not enter m_files, so globs and file
// lists do not see them.
std::expected<void, std::string> ContentSource::ReadResources() {
    const fs::path& root = m_folder;
    auto folder = Resolve(root, root / RESOURCES_FOLDER);
    if (!folder) return std::unexpected(folder.error());
    if (!*folder) return {};
    std::error_code ec;
    if (!fs::is_directory(**folder, ec)) return std::unexpected("resources is not a folder");
    FileScan scan(root, std::string(RESOURCES_FOLDER));
    if (auto walked = scan.Walk(**folder, ""); !walked) return std::unexpected(walked.error());
    for (const FolderFile& found : scan.TakeFiles()) {
        auto bytes = ReadFileBytes(found.file);
        if (!bytes) return std::unexpected(bytes.error());
        m_resources.push_back({found.path, std::move(*bytes)});
    }
    return {};
}

// Runs while m_files still holds nothing but files/, which FindCollision counts on when it labels
// each entry. Collisions are checked before any folder is scanned or bundle built, as that needs
// only the planned paths.
std::expected<void, std::string> ContentSource::ReadBundles(const fs::path& signKey) {
    const fs::path& root = m_folder;
    std::vector<PlannedBundle> planned = PlanBundles(m_manifest);
    if (planned.empty()) return {};
    if (auto collision = FindCollision(m_files, m_manifest.platform.size() + 1, planned)) {
        return std::unexpected(*collision);
    }

    // Each folder once, however many bundles name it; refusals name the first that does.
    std::vector<std::pair<std::string, std::string>> folders;
    for (const BundleEntry& bundle : m_manifest.bundles) folders.emplace_back(bundle.folder, "bundle " + bundle.path);
    if (const auto& scripts = m_manifest.scripts) {
        folders.emplace_back(scripts->main, "\"scripts\" \"main\"");
        if (scripts->config) folders.emplace_back(*scripts->config, "\"scripts\" \"config\"");
    }
    std::error_code ec;
    // weakly_canonical, because settings/ and resources/ may not exist and canonical would fail on
    // them. Links are resolved, so a bundle folder that reaches one of these through a link is
    // still recognised below.
    fs::path filesFolder = fs::weakly_canonical(root / FILES_FOLDER, ec);
    fs::path settingsFolder = fs::weakly_canonical(root / SETTINGS_FOLDER, ec);
    fs::path resourcesFolder = fs::weakly_canonical(root / RESOURCES_FOLDER, ec);
    ScannedFolders scanned;
    for (const auto& [folder, owner] : folders) {
        // Compared as the manifest spells it, since BuildBundles receives the folders under those
        // names.
        if (scanned.contains(folder)) continue;
        std::string what = owner + ": folder " + Printable(folder);
        if (auto problem = CheckEntryName(folder)) return std::unexpected(what + " " + *problem);
        fs::path real = fs::canonical(root / folder, ec);
        if (ec) return std::unexpected(what + " does not exist");
        if (!LiesUnder(real, root)) {
            return std::unexpected(what + " links outside the source folder, to " + real.string());
        }
        if (!fs::is_directory(real, ec)) return std::unexpected(what + " is not a folder");
        if (real == root) return std::unexpected(what + " is the source folder itself");
        // Their files are packed as they are already, or are settings.
        for (const fs::path& taken : {filesFolder, settingsFolder, resourcesFolder}) {
            // Without this a file could be shipped twice, once as it is and once inside a bundle.
            if (LiesUnder(real, taken)) {
                return std::unexpected(what + " lies inside " + taken.filename().string() +
                                       "/, whose files the packer takes as they are");
            }
        }
        FileScan scan(root, Printable(folder));
        if (auto walked = scan.Walk(real, ""); !walked) return std::unexpected(walked.error());
        scanned.emplace(folder, scan.TakeFiles());
    }

    auto built = BuildBundles(m_manifest, scanned, signKey, m_warnings);
    if (!built) return std::unexpected(built.error());
    for (BuiltBundle& bundle : *built) {
        std::string key = m_manifest.platform + "/" + bundle.path;
        // Braced initialisers run left to right, so size and checksum are taken before the last
        // one moves the bytes away. `file` stays empty for a bundle; `built` is what tells the two
        // kinds apart. For platform Android, the manifest bundle with path Android gets the key
        // Android/Android.
        m_files.push_back({.key = key,
                           .size = bundle.bytes.size(),
                           .crc = FirstUtil::CRC32(bundle.bytes),
                           .built = std::make_shared<const Bytes>(std::move(bundle.bytes))});
        m_bundles.push_back({std::move(key), bundle.assets, std::move(bundle.dependencies)});
    }
    return {};
}

// settings/ is optional, but what it holds must be known: an entry matching no branch ends the
// run, so a misspelt file cannot go unnoticed. Files are stored in the order of the sorted
// listing.
std::expected<void, std::string> ContentSource::ReadSettings() {
    const fs::path& root = m_folder;
    auto folder = Resolve(root, root / SETTINGS_FOLDER);
    if (!folder) return std::unexpected(folder.error());
    if (!*folder) return {};
    std::error_code ec;
    if (!fs::is_directory(**folder, ec)) return std::unexpected("settings is not a folder");
    auto entries = ListFolder(root, **folder);
    if (!entries) return std::unexpected(entries.error());
    for (const fs::path& entry : *entries) {
        std::string name = entry.filename().string();
        if (name == LANGS_FOLDER) {
            if (auto langs = ReadLanguageSettings(entry); !langs) return langs;
        } else if (name == LOADING_FOLDER) {
            if (auto loading = ReadLoadingSettings(entry); !loading) return loading;
        } else if (name == PICTURES_FOLDER) {
            if (auto pictures = ReadReplacementPictures(entry); !pictures) return pictures;
        } else if (name == CHECK_FILE) {
            auto bytes = ReadRegularFile(root, entry);
            if (!bytes) return std::unexpected(bytes.error());
            // Kept apart from m_settings, so it is not among the settings that are stored by name.
            m_checkList = std::move(*bytes);
        } else if (std::find(std::begin(PACKED_SETTINGS), std::end(PACKED_SETTINGS), name) !=
                   std::end(PACKED_SETTINGS)) {
            auto bytes = ReadRegularFile(root, entry);
            if (!bytes) return std::unexpected(bytes.error());
            m_settings.push_back({name, std::move(*bytes)});
        } else {
            return std::unexpected(UnknownSettings("settings/" + Printable(name)));
        }
    }
    return {};
}

// Stores each file under its path below settings/, for example Langs/en/FirstLang.txt. A language
// folder with nothing in it is accepted and adds nothing.
std::expected<void, std::string> ContentSource::ReadLanguageSettings(const fs::path& langs) {
    const fs::path& root = m_folder;
    auto folder = Resolve(root, langs);
    if (!folder) return std::unexpected(folder.error());
    std::error_code ec;
    if (!*folder || !fs::is_directory(**folder, ec)) return std::unexpected("settings/Langs is not a folder");
    auto codes = ListFolder(root, **folder);
    if (!codes) return std::unexpected(codes.error());
    for (const fs::path& code : *codes) {
        std::string name = std::string(LANGS_FOLDER) + "/" + code.filename().string() + "/" + std::string(LANG_FILE);
        std::string shown = "settings/" + Printable(name);
        // The code comes from a folder name on disk and becomes part of the stored name, so it has
        // to pass the same check as the paths FileScan finds.
        if (auto problem = CheckEntryName(name)) return std::unexpected(shown + " " + *problem);
        auto codeFolder = Resolve(root, code);
        if (!codeFolder) return std::unexpected(codeFolder.error());
        if (!*codeFolder || !fs::is_directory(**codeFolder, ec)) {
            return std::unexpected("settings/Langs/" + Printable(code.filename().string()) +
                                   " is not a folder; settings/Langs holds one folder per language code");
        }
        auto files = ListFolder(root, **codeFolder);
        if (!files) return std::unexpected(files.error());
        for (const fs::path& file : *files) {
            if (file.filename() != LANG_FILE) {
                return std::unexpected(UnknownSettings("settings/Langs/" + Printable(code.filename().string()) +
                                                       "/" + Printable(file.filename().string())));
            }
            auto bytes = ReadRegularFile(root, file);
            if (!bytes) return std::unexpected(bytes.error());
            m_settings.push_back({name, std::move(*bytes)});
        }
    }
    return {};
}

// Accepts a single file name; an empty folder passes and adds nothing.
std::expected<void, std::string> ContentSource::ReadLoadingSettings(const fs::path& loading) {
    const fs::path& root = m_folder;
    auto folder = Resolve(root, loading);
    if (!folder) return std::unexpected(folder.error());
    std::error_code ec;
    if (!*folder || !fs::is_directory(**folder, ec)) return std::unexpected("settings/Loading is not a folder");
    auto files = ListFolder(root, **folder);
    if (!files) return std::unexpected(files.error());
    for (const fs::path& file : *files) {
        if (file.filename() != BACKGROUND_FILE) {
            return std::unexpected(UnknownSettings("settings/Loading/" + Printable(file.filename().string())));
        }
        auto bytes = ReadRegularFile(root, file);
        if (!bytes) return std::unexpected(bytes.error());
        m_settings.push_back({std::string(LOADING_FOLDER) + "/" + std::string(BACKGROUND_FILE), std::move(*bytes)});
    }
    return {};
}

// Any valid name is accepted here, so there is no list to compare with, but a subfolder is refused
// by ReadRegularFile. The content is not checked to be a picture.
std::expected<void, std::string> ContentSource::ReadReplacementPictures(const fs::path& pictures) {
    const fs::path& root = m_folder;
    auto folder = Resolve(root, pictures);
    if (!folder) return std::unexpected(folder.error());
    std::error_code ec;
    if (!*folder || !fs::is_directory(**folder, ec)) return std::unexpected("settings/replacePic is not a folder");
    auto files = ListFolder(root, **folder);
    if (!files) return std::unexpected(files.error());
    for (const fs::path& file : *files) {
        std::string name = std::string(PICTURES_FOLDER) + "/" + file.filename().string();
        if (auto problem = CheckEntryName(name)) return std::unexpected("settings/" + Printable(name) + " " + *problem);
        auto bytes = ReadRegularFile(root, file);
        if (!bytes) return std::unexpected(bytes.error());
        m_settings.push_back({std::move(name), std::move(*bytes)});
    }
    return {};
}

// The pointers lead into m_files and are good only while this source exists and the list is
// unchanged. Files come out in key order, and one file may belong to several sets.
std::vector<const SourceFile*> ContentSource::Select(FileSet set) const {
    std::vector<const SourceFile*> selected;
    for (const SourceFile& file : m_files) {
        bool taken = set == FileSet::All || (set == FileSet::Packed && file.packed) ||
                     (set == FileSet::Base && file.base) || (set == FileSet::BaseLittle && file.baseLittle);
        if (taken) selected.push_back(&file);
    }
    return selected;
}

// Checksum and size are entered under the same key, so the two tables passed on always cover the
// same files. The values are those recorded by Read; nothing is read from disk.
std::string ContentSource::FileList(FileSet set) const {
    FileDic crcs;
    SizeDic sizes;
    for (const SourceFile* file : Select(set)) {
        crcs.Set(file->key, FirstUtil::CrcText(file->crc));
        sizes.Set(file->key, file->sizeKB());
    }
    return FirstResource::WriteFileList(crcs, sizes);
}

// Gives the bytes that the file list describes, or fails. A built bundle is copied from memory and
// cannot have changed.
std::expected<Bytes, std::string> ContentSource::ReadBytes(const SourceFile& file) const {
    if (file.built) return *file.built;
    auto bytes = ReadFileBytes(file.file);
    if (!bytes) return std::unexpected(bytes.error());
    // A file edited since Read would no longer fit the checksum and size already handed out by
    // FileList, so it is refused. The size is compared first, which spares the checksum when the
    // lengths differ.
    if (bytes->size() != file.size || FirstUtil::CRC32(*bytes) != file.crc) {
        return std::unexpected(std::string(FILES_FOLDER) + "/" +
                               Printable(std::string_view(file.key).substr(m_manifest.platform.size() + 1)) +
                               " changed while the packer ran");
    }
    return bytes;
}

}  // namespace moon::tools
