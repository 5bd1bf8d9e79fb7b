#pragma once
// The packer: turns a content source folder into an application package
// (PackageWriter.h), one version of a content server's tree (ServerTreeWriter.h), or
// both. The content source folder:
//
//   <source>/manifest.json   what the content is and where its files go:
//       {"version": "1.0.0",          required; --version replaces it
//        "platform": "Android",       first segment of every key; default: the build
//                                     configuration's platform folder
//        "packed": ["**"],            globs of files/ and bundle paths packed into the
//                                     application; default: every file
//        "base": ["lua/**"],          files needed before the game starts
//                                     (basefilelist.txt); default: none
//        "baseLittle": ["lua/*.ab"],  the small package's base list
//                                     (basefilelist_little.txt); default: "base"
//        "languages": ["en", "cn"],   one server resource root per language,
//                                     <root>/<version>/<code>/; default: none
//        "bundles": {...},            asset bundles, each made from a folder of the
//                                     source (<bundle folder> below); default: none
//           {"common/shared.ab": "art/shared",
//            "ui/village.ab": {"folder": "art/village", "dependencies": ["common/shared.ab"]}}
//                                     a key is the bundle's path below the platform
//                                     folder: lower case letters, digits, ".", "_", "-"
//                                     in "/"-separated segments, ending in ".ab", not
//                                     named lua_main.ab or lua_config.ab. The folder is
//                                     below the source folder, outside files/ and
//                                     settings/. "dependencies" names other bundles of
//                                     the list that this one needs loaded first; a
//                                     bundle that needs itself, or a cycle, is refused.
//        "scripts": {"main": "lua",   the Lua script bundles: every ".lua" file below
//                    "config": "cfg"} the folder becomes a text asset named by its module
//                                     ("game/village.lua" is "game.village"; a "." in a
//                                     folder or file name is refused), in
//                                     lua/lua_main.ab and lua/lua_config.ab, or with
//                                     "languages" lua/<code>/lua_main.ab … for every code,
//                                     the same scripts each. Other files are left out
//                                     with a warning. Without "config", lua_config.ab is
//                                     written empty (the client waits for both).
//                                     Default: none
//       Unknown keys are refused, in the manifest and in its objects, as are keys given
//       twice. Globs: "*" within a segment, "**" for any number of whole segments
//       (Glob.h), matched against files/ paths and bundle paths alike; a glob that
//       matches nothing is refused.
//   <source>/settings/       files packed at the package root, each optional:
//                            gameDefine.txt, ConstDefine.txt, FirstLang.txt,
//                            Priority.txt, Langs/<code>/FirstLang.txt, the loading
//                            background Loading/bg_loading.png (a PNG the launcher
//                            reads from the package root, not the platform folder);
//                            a translated build's dictionary dict.dict and its
//                            replacement pictures replacePic/<sprite or texture
//                            name>.png (the language tables read both from the
//                            package root); and check.txt, which goes to the server
//                            root only. Nothing else.
//   <source>/resources/      the application's built-in resources (block maps, editor
//                            templates): every file below it is packed as it is at
//                            assets/Resources/<path>, in no file list and never
//                            updated (engine/Resources.h reads them). Optional.
//   <source>/files/          every resource; its list key is the platform folder, "/"
//                            and its path below files/ ("Android/text/welcome.txt").
//   <bundle folder>/         every file below it (read by the rules of files/) is one
//                            asset of the bundle, named by its path below the folder
//                            without its extension
//                            ("icons/sword.png" is "icons/sword", "logo.png" "logo");
//                            the extension (in any case) gives the kind:
//       .txt .lua .json      Text
//       .png .jpg .jpeg      Texture, decoded to RGBA when packed
//       .ttf .otf            Font, the file as it is
//       .material.json       Material: {"shader": "UI/Default", "properties": [
//                                {"name": "_Color", "type": "color", "value": [1, 1, 1, 1]},
//                                {"name": "_Glow", "type": "float", "value": 0.5},
//                                {"name": "_Offset", "type": "vector", "value": [0, 2]},
//                                {"name": "_MainTex", "type": "texture", "texture": "icons/sheet"}]}
//                            "float" takes a number, "color" three or four (alpha 1
//                            when left out), "vector" two to four (the rest 0); a
//                            texture names a texture asset of this bundle or of one it
//                            depends on, "" for none. "properties" may be left out.
//       .shader.json         Shader: {"name": "UI/Default", "properties": ["_Color", "_MainTex"]}
//       .sprite.json         Sprite: {"texture": "icons/sheet", "rect": [x, y, width, height],
//                                     "pivot": [0.5, 0.5], "border": [left, bottom, right, top]}
//                            the texture is a texture asset of the same bundle and holds
//                            the rect; pivot (default the centre) and border (default
//                            none, in pixels) may be left out
//       .template.json       Template: the JSON text as it is, an object tree of the
//                            form in engine/TemplateInstantiate.h, checked against the
//                            engine's component registry: an unknown component type or
//                            field, or a value of the wrong kind, is refused with the
//                            file, the object's path in the template ("Square/Sign")
//                            and the field. An asset reference
//                            {"bundle": "common/shared.ab", "asset": "emblem"} names
//                            this bundle or another of "bundles" and an asset it holds,
//                            of the kind the field takes; every other bundle referenced
//                            becomes a dependency of this one (after the declared
//                            ones, and no cycle either)
//       anything else        Bytes
//                            Two files that give one name ("logo.png", "logo.txt")
//                            are refused.
//
// The bundles become files of the content like those of files/: their keys are the
// platform folder, "/" and their path ("Android/ui/village.ab"), they are listed with
// CRC-32 and size, packed and put in the base lists by the same globs; a bundle key
// that is also a file of files/ (or a folder of one) is refused. The script bundles'
// bytes are scrambled with Util::_MaskData and, with a signing key (--sign-key), then
// signed (ScriptSigning.h). With "bundles" or "scripts" the packer also writes the manifest
// bundle, named like the platform folder inside it ("Android/Android"): its one asset,
// "AssetBundleManifest", lists every bundle written (the script bundles with no
// dependencies) and what each one needs.
//
// Everything is read and checked, and every bundle built, before anything is written,
// and each output is written under a temporary name and renamed into place only once
// both are complete: a run that fails leaves no half-written package or version folder
// behind, and the server's version.txt, written last, only ever names a version that
// is all there. Nothing is written outside the output paths given and the temporary
// names beside them; an output inside the source folder (which the next run would
// pack) is refused. The same source always gives the same bytes. One run at a time per
// output; the calling thread does all the work.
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
    std::filesystem::path signKey{};  // Ed25519 private key (PEM) for the script bundles; empty: unsigned
};

struct PackReport {
    std::string version;
    std::string platform;
    std::vector<SourceFile> files;      // in key order, built bundles included
    std::vector<SourceBundle> bundles;  // the bundles built, in key order
    std::optional<PackageSummary> package;
    std::optional<ServerSummary> server;
    std::vector<std::string> warnings;  // written all the same, but likely not what was meant
};

[[nodiscard]] std::expected<PackReport, std::string> Pack(const PackOptions& options);

}  // namespace moon::tools
