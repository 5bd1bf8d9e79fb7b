#pragma once
// The packer: turns a content source folder into an application package
// (PackageWriter.h), one version of a content server's tree (ServerTreeWriter.h), or
// both. The content source folder:
//
//   <source>/manifest.json   what the content is and where its files go:
//       {"version": "1.0.0",          required; --version replaces it
//        "platform": "Android",       first segment of every key; default: the build
//                                     configuration's platform folder
//        "packed": ["**"],            globs of files/ paths packed into the application;
//                                     default: every file
//        "base": ["lua/**"],          files needed before the game starts
//                                     (basefilelist.txt); default: none
//        "baseLittle": ["lua/*.ab"],  the small package's base list
//                                     (basefilelist_little.txt); default: "base"
//        "languages": ["en", "cn"]}   one server resource root per language,
//                                     <root>/<version>/<code>/; default: none
//       Unknown keys are refused. Globs: "*" within a segment, "**" for any number of
//       whole segments (Glob.h); a glob that matches no file is refused.
//   <source>/settings/       files packed at the package root, each optional:
//                            gameDefine.txt, ConstDefine.txt, FirstLang.txt,
//                            Priority.txt, Langs/<code>/FirstLang.txt, the loading
//                            background Loading/bg_loading.png (a PNG the launcher
//                            reads from the package root, not the platform folder);
//                            and check.txt, which goes to the server root only.
//                            Nothing else.
//   <source>/files/          every resource; its list key is the platform folder, "/"
//                            and its path below files/ ("Android/lua/lua_main.ab").
//
// Everything is read and checked before anything is written, and each output is
// written under a temporary name and renamed into place only once both are complete:
// a run that fails leaves no half-written package or version folder behind, and the
// server's version.txt, written last, only ever names a version that is all there.
// Nothing is written outside the output paths given and the temporary names beside
// them; an output inside the source folder (which the next run would pack) is
// refused. One run at a time per output; the calling thread does all the work.
//
//   auto report = Pack({.source = "content", .package = "app.zip", .server = "cdn"});

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "packer/ContentSource.h"
#include "packer/PackageWriter.h"
#include "packer/ServerTreeWriter.h"

namespace moon::tools {

struct PackOptions {
    std::filesystem::path source{};
    std::string version{};            // empty: the manifest's
    std::filesystem::path package{};  // the zip to write; empty: none
    std::filesystem::path server{};   // the server root to write the version into; empty: none
    std::string scrambleKey{};        // SimpleXor key text; empty: packed files stay plain
};

struct PackReport {
    std::string version;
    std::string platform;
    std::vector<SourceFile> files;  // in key order
    std::optional<PackageSummary> package;
    std::optional<ServerSummary> server;
    std::vector<std::string> warnings;  // written all the same, but likely not what was meant
};

[[nodiscard]] std::expected<PackReport, std::string> Pack(const PackOptions& options);

}  // namespace moon::tools
