/*
 * Loads and clears the message table by expanding one macro list, so a message added there needs
 * no change here.
 */
#include "launcher/FirstLang.h"

#include "common/Log.h"
#include "common/TxtConfig.h"

namespace moon {

void FirstLang::InitLang(std::string_view text) {
    if (text.empty()) return;
    TxtConfig config;
    config.Load(std::string(text));
    auto analyzed = config.Analyze();
    if (!analyzed) {
        Log::Error("FirstLang: " + analyzed.error());
        return;
    }
// The current text is the fallback, so a message without a key keeps it.
#define MOON_FIRST_LANG_READ(name) name = config.GetString(#name, name);
    MOON_FIRST_LANG_MESSAGES(MOON_FIRST_LANG_READ)
#undef MOON_FIRST_LANG_READ
}

void FirstLang::Reset() {
#define MOON_FIRST_LANG_CLEAR(name) name.clear();
    MOON_FIRST_LANG_MESSAGES(MOON_FIRST_LANG_CLEAR)
#undef MOON_FIRST_LANG_CLEAR
}

}  // namespace moon
