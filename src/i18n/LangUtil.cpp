#include "i18n/LangUtil.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/FirstUtil.h"
#include "common/FormatText.h"
#include "common/TextEdit.h"
#include "common/detail/TextScan.h"
#include "engine/Console.h"
#include "i18n/detail/StreamingFiles.h"
#include "luahost/MainLua.h"

namespace moon {

namespace {

constexpr std::string_view ESCAPED_LINE_FEED = "\\n";
constexpr std::size_t PREFETCH_DISTANCE = 8;
constexpr std::size_t PART_BYTES = 64 * 1024;
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// White space beyond ASCII, as the dictionary's authors' tools count it (the Unicode
// White_Space characters): a full-width space pasted after a translation is trimmed like
// an ASCII one. Their first bytes are C2 and E1 to E3.
constexpr std::array<std::string_view, 19> WIDE_SPACES = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

enum class Side { Start, End };

// The first byte of the character `text` starts or ends with (UTF-8).
unsigned char LeadByte(std::string_view text, Side side) {
    std::size_t at = side == Side::End ? text.size() - 1 : 0;
    while (side == Side::End && at > 0 && text.size() - at < 4 && (text[at] & 0xC0) == 0x80) --at;
    return static_cast<unsigned char>(text[at]);
}

// The length of the one white-space character `text` starts or ends with; 0 for none.
// Every literal without a translation is trimmed, so the usual answers come from a byte
// or two: an ASCII character, or a character whose first byte begins no wide space (all
// Chinese ones).
std::size_t SpaceAt(std::string_view text, Side side) {
    if (text.empty()) return 0;
    char edge = side == Side::End ? text.back() : text.front();
    if (static_cast<unsigned char>(edge) < 0x80) return detail::IsAsciiSpace(edge) ? 1 : 0;
    unsigned char lead = LeadByte(text, side);
    if (lead != 0xC2 && (lead < 0xE1 || lead > 0xE3)) return 0;
    for (std::string_view space : WIDE_SPACES) {
        if (text.size() < space.size()) continue;
        std::size_t at = side == Side::End ? text.size() - space.size() : 0;
        if (text[at] == space.front() && text.substr(at, space.size()) == space) return space.size();
    }
    return 0;
}

std::string_view TrimEnd(std::string_view text) {
    while (std::size_t length = SpaceAt(text, Side::End)) text.remove_suffix(length);
    return text;
}

std::string_view Trim(std::string_view text) {
    text = TrimEnd(text);
    while (std::size_t length = SpaceAt(text, Side::Start)) text.remove_prefix(length);
    return text;
}

std::string WithFullWidthCommas(std::string_view text) { return ReplaceAll(text, ",", "，"); }

// The content of a double-quoted Lua string that reads as `text`.
std::string LuaStringContent(std::string_view text) {
    std::string content;
    content.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': content += "\\\\"; break;
            case '"': content += "\\\""; break;
            case '\n': content += ESCAPED_LINE_FEED; break;
            case '\r': content += "\\r"; break;
            default: content += c;
        }
    }
    return content;
}

// The translation of a literal's text: the first of the keys MainReplace names that the
// dictionary has. Keys that come out the same as one tried before (no comma, nothing to
// trim, no written line feed) are not looked up again.
std::optional<std::string_view> FindTranslation(std::string_view s, TextDic::Hash hash) {
    const LangUtil::Dictionary& map = LangUtil::_tranlateMap;
    if (auto found = map.Find(s, hash)) return found;
    bool commas = s.find(',') != std::string_view::npos;
    if (commas) {
        if (auto found = map.Find(WithFullWidthCommas(s))) return found;
    }
    std::string_view trimmed = Trim(s);
    if (trimmed.size() != s.size()) {
        if (auto found = map.Find(trimmed)) return found;
        if (commas) {
            if (auto found = map.Find(WithFullWidthCommas(trimmed))) return found;
        }
    }
    if (trimmed.find(ESCAPED_LINE_FEED) == std::string_view::npos) return std::nullopt;
    return map.Find(ReplaceAll(WithFullWidthCommas(trimmed), ESCAPED_LINE_FEED, "\n"));
}

// MainReplace's work: what goes between the double quotes that replace the literal, as
// the cache holds it (valid until the cache next changes); nothing when the literal
// stays as it is. `hash` is the hash of the literal's text, which serves the cache and
// the dictionary alike.
std::optional<std::string_view> Replacement(const QuotedLiteralPattern::Match& match, TextDic::Hash hash) {
    std::string_view s = match.group1;
    if (auto cached = LangUtil::arr.Find(s, hash)) return cached;
    if (!LangUtil::hanReg.IsMatch(s)) return std::nullopt;
    std::optional<std::string_view> translation = FindTranslation(s, hash);
    if (!translation) return std::nullopt;
    LangUtil::arr.Set(s, LuaStringContent(*translation), hash);
    return LangUtil::arr.Find(s, hash);
}

// `text` with its literals replaced by MainReplace's, appended to `out`.
void AppendReplaced(std::string_view text, std::string& out) {
    std::vector<QuotedLiteralPattern::Match> matches = LangUtil::replaceQuotes.Matches(text);
    // The literals' lookups land all over the cache and the dictionary, each a wait on
    // memory, so the index slots of the literals a few places ahead are fetched early;
    // their hashes are kept for when their turn comes.
    std::array<TextDic::Hash, PREFETCH_DISTANCE> hashes{};
    auto prefetch = [&](std::size_t i) {
        TextDic::Hash hash = hashes[i % PREFETCH_DISTANCE] = TextDic::HashOf(matches[i].group1);
        LangUtil::arr.Prefetch(hash);
        LangUtil::_tranlateMap.Prefetch(hash);
    };
    for (std::size_t i = 0; i < std::min(PREFETCH_DISTANCE, matches.size()); ++i) prefetch(i);
    // A literal that stays as it is stays in the text copied through to the next one
    // replaced.
    const char* copied = text.data();
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const QuotedLiteralPattern::Match& match = matches[i];
        TextDic::Hash hash = hashes[i % PREFETCH_DISTANCE];
        if (i + PREFETCH_DISTANCE < matches.size()) prefetch(i + PREFETCH_DISTANCE);
        std::optional<std::string_view> content = Replacement(match, hash);
        if (!content) continue;
        out.append(copied, match.value.data());
        out.push_back('"');
        out.append(*content);
        out.push_back('"');
        copied = match.value.data() + match.value.size();
    }
    out.append(copied, text.data() + text.size());
}

// One dictionary line into `map`; false for an empty or repeated key.
bool AddEntry(std::string_view line, LangUtil::Dictionary& map) {
    std::string_view key = line.substr(0, line.find('\t'));
    std::string_view value;
    if (std::size_t lastTab = line.rfind('\t'); lastTab != std::string_view::npos) {
        value = line.substr(lastTab + 1);
        // A line ending in a tab after a value: the value is the field before the tab.
        if (value.empty() && lastTab != key.size()) {
            std::size_t before = line.rfind('\t', lastTab - 1);
            value = line.substr(before + 1, lastTab - before - 1);
        }
    }
    std::string parsedKey = ReplaceAll(key, ESCAPED_LINE_FEED, "\n");
    if (parsedKey.empty() || map.Contains(parsedKey)) return false;
    map.Set(parsedKey, TrimEnd(ReplaceAll(value, ESCAPED_LINE_FEED, "\n")));
    return true;
}

}  // namespace

void LangUtil::Init() {
    std::string streamingAssets = FirstUtil::GetStreamingAssetsPathNoTarget();
    if (std::string dict = streamingAssets + std::string(DictPath); detail::FileExists(dict)) {
        IsHandler = true;
        _tranlateMap = GetTotalMap(dict);
        arr.Clear();
        MainLua::TextReplacement = [](std::string_view script) { return HandlerLua(script); };
    }
    if (detail::DirectoryExists(streamingAssets + std::string(ReplacePicDir))) IsHandlerPic = true;
}

LangUtil::Dictionary LangUtil::GetTotalMap(const std::string& path) {
    Dictionary map;
    auto bytes = detail::ReadFile(path);
    if (!bytes) return map;
    std::string_view text = AsText(*bytes);
    if (text.starts_with(BOM)) text.remove_prefix(BOM.size());
    // Lines end at a line feed, a carriage return or both, and a last line break ends the
    // last line rather than starting an empty one.
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (!AddEntry(line, map)) Console::Write(ConsoleKind::Warning, std::string(BadKeyWarning) + std::string(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return map;
}

std::string LangUtil::HandlerLua(std::string_view luaContent) {
    std::string out;
    out.reserve(luaContent.size() + luaContent.size() / 8);
    // Lines are matched independently, so a long script is taken some lines at a time:
    // each part's text is still in the cache when its literals are replaced.
    while (!luaContent.empty()) {
        std::size_t end = luaContent.size() <= PART_BYTES ? luaContent.npos : luaContent.find('\n', PART_BYTES);
        std::string_view part = luaContent.substr(0, end == luaContent.npos ? end : end + 1);
        AppendReplaced(part, out);
        luaContent.remove_prefix(part.size());
    }
    return out;
}

std::string LangUtil::MainReplace(const QuotedLiteralPattern::Match& match) {
    std::optional<std::string_view> content = Replacement(match, TextDic::HashOf(match.group1));
    return content ? "\"" + std::string(*content) + "\"" : std::string(match.value);
}

void LangUtil::HandlerPrefab(SceneObject* tempGo) {
    if (IsHandler) HandlerText(tempGo);
    if (IsHandlerResPic) {
        HandlerPic(tempGo, FormatText(PicLibFormat, HWResLangName));
    } else if (IsHandlerPic) {
        HandlerPic(tempGo, FirstUtil::GetStreamingAssetsPathNoTarget() + std::string(ReplacePicDir) + "/");
    }
}

void LangUtil::Reset() {
    IsHandler = false;
    _tranlateMap.Clear();
    arr.Clear();
    IsHandlerPic = false;
    IsHandlerResPic = false;
    HWResLangName.clear();
    MainLua::TextReplacement = nullptr;
}

}  // namespace moon
