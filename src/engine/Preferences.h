#pragma once
// The stored preferences: a typed key/value store (int, float, string) kept in
// "prefs.json" under the persistent data path. It is read on first use; changes live
// in memory until Save(), which replaces the file whole (a crash mid-save leaves the
// previous file). A getter of the wrong type answers its default, as a missing key
// does. Main thread only.

#include <string>
#include <string_view>

namespace moon {

class Preferences {
public:
    [[nodiscard]] static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    [[nodiscard]] static int GetInt(std::string_view key, int defaultValue = 0);
    [[nodiscard]] static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    [[nodiscard]] static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);

    // Writes the file; false (and a console error) when it cannot be written.
    static bool Save();
    // Drops what is in memory; the next access reads the file again (after the
    // persistent data path changed, or to see what a restart would see).
    static void Reload();

    static constexpr std::string_view FILE_NAME = "prefs.json";
};

}  // namespace moon
