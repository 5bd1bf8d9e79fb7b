/*
 * Keeps the preferences as one JSON object in memory, loaded from disk by whichever access comes
 * first. Getters look a key up through Find and check its JSON type, setters write straight into
 * the object, and Save dumps it to a temporary file that then takes the real file's place. The
 * shared store has no lock, so calls must not overlap.
 */
#include "engine/Preferences.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/Console.h"
#include "engine/Paths.h"

namespace moon {

namespace {

// Empty means not loaded yet, which differs from a loaded store without keys.
std::optional<nlohmann::json> g_store;

std::filesystem::path StorePath() {
    return std::filesystem::path(Paths::PersistentDataPath()) / Preferences::FILE_NAME;
}

nlohmann::json& Store() {
    if (g_store) return *g_store;
    // The empty object is set before reading, so a missing or unreadable file counts as loaded and
    // is not tried again on each access.
    g_store = nlohmann::json::object();
    std::ifstream in(StorePath(), std::ios::binary);
    if (!in) return *g_store;
    // With exceptions off, a syntax error yields a discarded value, which fails the object test
    // below just as a valid array would.
    auto parsed = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        g_store = std::move(parsed);
    } else {
        Console::Write(ConsoleKind::Warning, "Preferences: ignoring unreadable " + StorePath().string());
    }
    return *g_store;
}

const nlohmann::json* Find(std::string_view key) {
    auto& store = Store();
    auto it = store.find(key);
    return it == store.end() ? nullptr : &*it;
}

}  // namespace

bool Preferences::HasKey(std::string_view key) { return Find(key) != nullptr; }

void Preferences::DeleteKey(std::string_view key) { Store().erase(std::string(key)); }

void Preferences::DeleteAll() { Store() = nlohmann::json::object(); }

int Preferences::GetInt(std::string_view key, int defaultValue) {
    auto* v = Find(key);
    return v && v->is_number_integer() ? v->get<int>() : defaultValue;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) {
    auto* v = Find(key);
    // Types are not converted: a number stored by SetInt is an integer in the JSON, so GetFloat
    // answers the default for it.
    return v && v->is_number_float() ? v->get<float>() : defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
    auto* v = Find(key);
    return v && v->is_string() ? v->get<std::string>() : std::string(defaultValue);
}

void Preferences::SetInt(std::string_view key, int value) { Store()[std::string(key)] = value; }

void Preferences::SetFloat(std::string_view key, float value) {
    Store()[std::string(key)] = static_cast<double>(value);
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    Store()[std::string(key)] = std::string(value);
}

bool Preferences::Save() {
    auto path = StorePath();
    auto tmp = path;
    tmp += ".tmp";
    std::error_code ec;
    // The error is not checked here; without the directory, the open below fails and the flush
    // reports it.
    std::filesystem::create_directories(path.parent_path(), ec);
    {
        // The inner scope closes the stream before the rename, as some platforms refuse to rename
        // an open file.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        // Invalid UTF-8 in a stored text is replaced rather than failing the whole save.
        out << Store().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!out.flush()) {
            Console::Write(ConsoleKind::Error, "Preferences: cannot write " + tmp.string());
            return false;
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        Console::Write(ConsoleKind::Error, "Preferences: cannot replace " + path.string() + ": " + ec.message());
        return false;
    }
    return true;
}

void Preferences::Reload() { g_store.reset(); }

}  // namespace moon
