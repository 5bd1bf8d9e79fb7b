#pragma once
// Run-time translation of a build whose texts are written in Chinese. A translated build
// carries a dictionary (source text -> translation) and, optionally, a folder of
// replacement pictures in its streaming-assets folder, the root of the application
// package (a zip file or a development folder; Package.h).
// Init finds them; from then on the Lua host's loader passes every script through
// HandlerLua, which swaps the Chinese string literals for their translations, and the
// scripts call HandlerPrefab on each UI tree they create, which translates its texts and
// dropdown options and swaps its pictures by name. Without a dictionary nothing is
// touched. Everything is static; main thread only.
//
// A translation goes into a script as the content of a double-quoted Lua string:
// backslashes, double quotes, line feeds and carriage returns are escaped, so a
// translation can neither end its string early nor change what the script does.

#include <string>
#include <string_view>

#include "common/OrderedTextMap.h"
#include "i18n/LangPatterns.h"

namespace moon {

class SceneObject;

class LangUtil {
public:
    // Scripts have their literals looked up by the hundred thousand, with views into the
    // script: a map that takes views, allocates nothing to look up and keeps its texts
    // in one arena.
    using Dictionary = TextDic;

    static constexpr std::string_view DictPath = "/dict.dict";
    static constexpr std::string_view ReplacePicDir = "/replacePic";
    static constexpr std::string_view PicLibFormat = "{0}/PicLib/";
    static constexpr std::string_view BadKeyWarning = "键名为空或重复键名: ";

    // A dictionary was found: text replacement is on.
    static inline bool IsHandler = false;
    // The parsed dictionary.
    static inline Dictionary _tranlateMap;
    // Script literal (the text between its quotes) -> what goes between the double quotes
    // that replace it; filled as literals are translated, never cleared.
    static inline Dictionary arr;
    // The replacement-picture folder exists.
    static inline bool IsHandlerPic = false;
    // Pictures come from HWResLangName + "/PicLib/" instead; both set by the scripts.
    static inline bool IsHandlerResPic = false;
    static inline std::string HWResLangName;
    // What finds a script's literals, and what tells a Chinese character (LangPatterns.h).
    static constexpr QuotedLiteralPattern replaceQuotes{};
    static constexpr HanPattern hanReg{};

    // When streaming assets + DictPath exists: IsHandler, the dictionary parsed into
    // _tranlateMap, an empty arr, and the Lua loader's text replacement through
    // HandlerLua. When streaming assets + ReplacePicDir is a folder: IsHandlerPic.
    static void Init();

    // A dictionary file (a disk path or a package URL), UTF-8, one entry a line: the key
    // is the first tab-separated field, the value the last (the one before it when a line
    // of three or more fields ends with a tab; empty for a line without a tab);
    // backslash-n is a line feed in both, and the value loses its trailing white space.
    // A line with an empty or repeated key (an empty line too) is skipped with a console
    // warning, so the first of two keys wins. An absent file is an empty dictionary.
    [[nodiscard]] static Dictionary GetTotalMap(const std::string& path);

    // The script with every literal replaced by MainReplace, as UTF-8 bytes.
    [[nodiscard]] static std::string HandlerLua(std::string_view luaContent);
    // The replacement of one literal: the cached one; the literal as it is when it has no
    // Chinese character; else the translation of the first of these keys the dictionary
    // has: the text; with "," as "，"; trimmed; trimmed with "，"; trimmed with "，" and
    // backslash-n as a line feed. The translation is cached as Lua string content and
    // comes double-quoted. No key: the literal as it is, and nothing cached.
    [[nodiscard]] static std::string MainReplace(const QuotedLiteralPattern::Match& match);

    // Every Text of the tree, inactive objects included, whose text has a Chinese
    // character takes its non-empty translation (carriage returns dropped; then with ","
    // as "，"); so does every option text of the tree's dropdowns (carriage returns
    // dropped). Nothing for no tree.
    static void HandlerText(SceneObject* tempGo);
    // Every Image of the tree with a sprite, and every RawImage with a texture, inactive
    // objects included, for which `dir` + its name + ".png" exists (a PNG or a JPEG) shows
    // that picture instead, under the old name; an image takes the new sprite's size.
    // A picture that does not decode leaves the old one, with a console warning.
    static void HandlerPic(SceneObject* tempGo, const std::string& dir);
    // HandlerText when IsHandler; then HandlerPic from HWResLangName's picture folder when
    // IsHandlerResPic, else from the streaming-assets one when IsHandlerPic.
    static void HandlerPrefab(SceneObject* tempGo);

    // Every field back to its start-of-process value and the loader's replacement
    // removed, for tests and tools that start over in one process.
    static void Reset();
};

}  // namespace moon
