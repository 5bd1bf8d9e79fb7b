#pragma once
// Generated game scripts for the language tests: Lua that runs, written the way the
// game's scripts are (Chinese and ASCII literals in both quote styles, escaped quotes,
// several literals on a line, logging calls, comments with apostrophes), with the
// dictionary that translates them and the texts the script yields before and after
// translation. The script appends every text it makes to the global table `out` and
// every text it logs to `logged`; Log is its own stub.

#include <random>
#include <string>
#include <vector>

namespace moon::test {

struct ScriptSample {
    std::string text;
    std::string dictionary;              // the dict.dict file
    std::vector<std::string> original;   // `out` of the script as written
    std::vector<std::string> translated; // `out` of the translated script
    std::vector<std::string> logged;     // `logged`, which translation leaves alone
};

// One literal a script line may use.
struct SamplePhrase {
    std::string content;      // between the quotes, as the script writes it
    std::string value;        // what Lua reads it as
    std::string translation;  // what Lua reads the translated script's literal as
};

// The phrase kinds, each with the dictionary line that translates it (none: it stays).
// `n` keeps the phrases of one script distinct.
inline SamplePhrase MakePhrase(int kind, int n, std::string& dictionary) {
    std::string id = std::to_string(n);
    auto entry = [&](const std::string& line) { dictionary += line + "\n"; };
    switch (kind) {
        case 0:
            entry("物品" + id + "\tItem " + id);
            return {"物品" + id, "物品" + id, "Item " + id};
        case 1:  // the dictionary writes full-width commas
            entry("你好，世界" + id + "\tHello, world " + id + "\t");
            return {"你好,世界" + id, "你好,世界" + id, "Hello, world " + id};
        case 2:  // found trimmed
            entry("空格" + id + "\tSpace " + id + "  ");
            return {" 空格" + id + " ", " 空格" + id + " ", "Space " + id};
        case 3:  // two lines in the source and in the translation
            entry("第一行\\n第二行" + id + "\tLine one\\nLine two " + id);
            return {"第一行\\n第二行" + id, "第一行\n第二行" + id, "Line one\nLine two " + id};
        case 4:  // quotes in the translation
            entry("引号" + id + "\tSay \"hi\" " + id);
            return {"引号" + id, "引号" + id, "Say \"hi\" " + id};
        case 5:  // backslashes in the translation
            entry("路径" + id + "\tD:\\game\\save_" + id);
            return {"路径" + id, "路径" + id, "D:\\game\\save_" + id};
        case 6:  // escaped quotes in the source, which the key keeps as written
            entry("他说\\\"好\\\"" + id + "\told\tHe said OK " + id);
            return {"他说\\\"好\\\"" + id, "他说\"好\"" + id, "He said OK " + id};
        case 7:  // no translation
            return {"没有翻译" + id, "没有翻译" + id, "没有翻译" + id};
        default:  // ASCII stays even when the dictionary has it
            entry("ascii_" + id + "\tWRONG");
            return {"ascii_" + id, "ascii_" + id, "ascii_" + id};
    }
}

inline ScriptSample SampleScript(unsigned seed, int lines) {
    std::mt19937 random(seed);
    ScriptSample sample;
    sample.text = "out, logged = {}, {}\nlocal Log = {Debug = function(s) logged[#logged + 1] = s end}\n";
    int next = 0;
    auto phrase = [&] { return MakePhrase(static_cast<int>(random() % 9), next++, sample.dictionary); };
    auto push = [&](const SamplePhrase& p) {
        sample.original.push_back(p.value);
        sample.translated.push_back(p.translation);
    };
    for (int line = 0; line < lines; ++line) {
        switch (random() % 8) {
            case 0: {
                SamplePhrase p = phrase();
                sample.text += "out[#out + 1] = \"" + p.content + "\"\n";
                push(p);
                break;
            }
            case 1: {
                SamplePhrase p = phrase();
                sample.text += "out[#out + 1] = '" + p.content + "'\n";
                push(p);
                break;
            }
            case 2: {
                SamplePhrase a = phrase(), b = phrase();
                sample.text += "out[#out + 1] = \"" + a.content + "\" .. '|' .. \"" + b.content + "\"\n";
                sample.original.push_back(a.value + "|" + b.value);
                sample.translated.push_back(a.translation + "|" + b.translation);
                break;
            }
            case 3: {
                SamplePhrase a = phrase(), b = phrase();
                sample.text += "do local t = {name = \"" + a.content + "\", icon = 'icon_" + std::to_string(line) +
                               "'}; out[#out + 1] = t.name; Log.Debug(\"" + b.content + "\") end\n";
                push(a);
                sample.logged.push_back(b.value);
                break;
            }
            case 4: {
                SamplePhrase p = phrase();
                sample.text += "Log.Debug(\"" + p.content + "\" .. 'x'); Log.Debug('y')\n";
                sample.logged.push_back(p.value + "x");
                sample.logged.push_back("y");
                break;
            }
            case 5: sample.text += "-- it's a note, don't \"translate\" the code below\n"; break;
            case 6: {
                SamplePhrase p = phrase();
                sample.text += "out[#out + 1] = string.format(\"%s: %d\", \"" + p.content + "\", " +
                               std::to_string(line) + ")\n";
                sample.original.push_back(p.value + ": " + std::to_string(line));
                sample.translated.push_back(p.translation + ": " + std::to_string(line));
                break;
            }
            default: sample.text += "do local n = " + std::to_string(line) + " * 2 + 1 end\n";
        }
    }
    return sample;
}

}  // namespace moon::test
