// Translating scripts as the Lua loader does: LangUtil::HandlerLua on each of the game's
// modules, 20 MB of script text, with a 20,000-entry dictionary, against the least any
// literal finder must do with the same bytes, a memchr scan for each quote character.
// The modules are generated the way the game's read (2 to 64 KB each): code lines,
// Chinese and ASCII literals in both quote styles, several on a line, escaped quotes,
// logging calls and comments. Each run starts with an empty cache of translated
// literals, as a freshly started client does.
// BM_ScanOnly, finding the literals without replacing them, shows how the time divides.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "i18n/LangUtil.h"
#include "support/Ratio.h"

namespace {

constexpr std::size_t SCRIPT_BYTES = 20u << 20;
constexpr int DICTIONARY_ENTRIES = 20000;
// Phrases past the dictionary's are untranslated Chinese, which every script has too.
constexpr int PHRASES = 25000;

std::string Han(std::mt19937& random, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        auto c = static_cast<char32_t>(0x4E00 + random() % 0x51A6);
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

struct Scripts {
    std::vector<std::string> modules;
    std::size_t bytes = 0;
    moon::LangUtil::Dictionary dictionary;
};

const Scripts& Generated() {
    static const Scripts scripts = [] {
        std::mt19937 random(20);
        std::vector<std::string> phrases;
        for (int i = 0; i < PHRASES; ++i) phrases.push_back(Han(random, 2 + static_cast<int>(random() % 7)));
        Scripts made;
        for (int i = 0; i < DICTIONARY_ENTRIES; ++i) {
            made.dictionary.Set(phrases[i], "Translated text " + std::to_string(i));
        }
        // Texts recur the way words do, a few very often and most seldom (Zipf's law):
        // phrase k is drawn with weight 1 / (k + 1), the translated ones spread over
        // all ranks.
        std::vector<int> ranks(PHRASES);
        std::iota(ranks.begin(), ranks.end(), 0);
        std::shuffle(ranks.begin(), ranks.end(), random);
        std::vector<double> weights(PHRASES);
        for (int k = 0; k < PHRASES; ++k) weights[k] = 1.0 / (ranks[k] + 1);
        std::discrete_distribution<int> pick(weights.begin(), weights.end());
        auto phrase = [&] { return phrases[pick(random)]; };
        // Lines in the proportions of the game's UI and logic modules: half of them have
        // quotes, some of those in logging calls or comments.
        std::uniform_int_distribution<std::size_t> moduleBytes(2 << 10, 64 << 10);
        std::string text;
        std::size_t moduleEnd = moduleBytes(random);
        while (made.bytes < SCRIPT_BYTES) {
            if (text.size() >= moduleEnd) {
                made.bytes += text.size();
                made.modules.push_back(std::move(text));
                text.clear();
                moduleEnd = moduleBytes(random);
            }
            switch (random() % 20) {
                case 0: text += "function BagPanel:OnItemClick(index, item)\n"; break;
                case 1: text += "    local count = self.data.level + index * 2\n"; break;
                case 2: text += "    if count > self.maxCount and not item.locked then\n"; break;
                case 3: text += "        self:RefreshList(self.items, count - 1)\n"; break;
                case 4: text += "    end\n"; break;
                case 5: text += "    return self.items[index] ~= nil, count\n"; break;
                case 6: text += "end\n\n"; break;
                case 7: text += "    for i = 1, #self.items do self.items[i].selected = i == index end\n"; break;
                case 8: text += "    self.txt_title.text = \"" + phrase() + "\"\n"; break;
                case 9: text += "    if player.name == '" + phrase() + "' then\n"; break;
                case 10:
                    text += "    local item = {name = \"" + phrase() + "\", icon = 'sword_01', desc = \"" + phrase() +
                            "\"}\n";
                    break;
                case 11: text += "    TipsManager.Show(string.format(\"" + phrase() + "%d\", count))\n"; break;
                case 12: text += "    UIManager.Open(\"panel_bag\", {index = index, from = 'main'})\n"; break;
                case 13: text += "    local cfg = require 'config.item_config'\n"; break;
                case 14: text += "    Log.Debug(\"" + phrase() + ": \" .. tostring(index))\n"; break;
                case 15: text += "    -- it's the " + phrase() + " panel, don't reorder\n"; break;
                case 16: text += "    print(\"escaped \\\"quote\\\" in " + phrase() + "\")\n"; break;
                case 17: text += "    self.btn_ok.onClick:AddListener(function() self:Close() end)\n"; break;
                case 18: text += "    local x, y = self.transform.localPosition.x, self.anchor.y\n"; break;
                default: text += "    Log.Info('open bag ' .. tostring(count), \"" + phrase() + "\")\n";
            }
        }
        return made;
    }();
    return scripts;
}

void BM_HandlerLua(benchmark::State& state) {
    const Scripts& scripts = Generated();
    moon::LangUtil::_tranlateMap = scripts.dictionary;
    for (auto _ : state) {
        state.PauseTiming();
        moon::LangUtil::arr.Clear();
        state.ResumeTiming();
        for (const std::string& module : scripts.modules) benchmark::DoNotOptimize(moon::LangUtil::HandlerLua(module));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scripts.bytes));
    moon::LangUtil::Reset();
}

void BM_ScanOnly(benchmark::State& state) {
    const Scripts& scripts = Generated();
    for (auto _ : state) {
        for (const std::string& module : scripts.modules) {
            benchmark::DoNotOptimize(moon::QuotedLiteralPattern{}.Matches(module));
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scripts.bytes));
}

void BM_QuoteScan(benchmark::State& state) {
    const Scripts& scripts = Generated();
    for (auto _ : state) {
        std::size_t quotes = 0;
        for (const std::string& module : scripts.modules) {
            const char* end = module.data() + module.size();
            for (char quote : {'"', '\''}) {
                const char* at = module.data();
                while ((at = static_cast<const char*>(std::memchr(at, quote, end - at)))) {
                    ++quotes;
                    ++at;
                }
            }
        }
        benchmark::DoNotOptimize(quotes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scripts.bytes));
}

BENCHMARK(BM_HandlerLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuoteScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);

MOON_BENCH_RATIO("HandlerLua/memchr quote scan (20 MB)", "BM_HandlerLua", "BM_QuoteScan", 0.3);

}  // namespace
