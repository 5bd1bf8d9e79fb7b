/*
 * Holds two application paths as process-wide strings behind one mutex, and judges other paths by
 * their text alone, without touching the disk. Getters return copies, so a caller holds no
 * reference into state another thread may replace.
 */
#include "engine/Paths.h"

#include <filesystem>

#include <mutex>

namespace moon {

namespace {

std::mutex g_pathsMutex;
std::string g_persistentDataPath;
std::string g_applicationDataPath;

}  // namespace

std::string Paths::PersistentDataPath() {
    std::lock_guard lock(g_pathsMutex);
    return g_persistentDataPath;
}

void Paths::SetPersistentDataPath(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    std::lock_guard lock(g_pathsMutex);
    g_persistentDataPath = std::move(path);
}

std::string Paths::ApplicationDataPath() {
    std::lock_guard lock(g_pathsMutex);
    return g_applicationDataPath;
}

bool Paths::StaysInside(std::string_view relative) {
    if (relative.empty() || relative.front() == '/') return false;
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    if (relative.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
    while (!relative.empty()) {
        auto slash = relative.find('/');
        auto segment = relative.substr(0, slash);
        // For "a/../b" the second segment is ".." and the path is refused; "a//b" fails on its
        // empty segment.
        if (segment.empty() || segment == "." || segment == "..") return false;
        relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
    }
    return true;
}

bool Paths::InsidePersistentData(std::string_view fullPath) {
    std::filesystem::path root = std::filesystem::path(PersistentDataPath()).lexically_normal();
    // With root "/data/app/", the path "/data/app/../x" normalises to "/data/x" and becomes
    // "../x", which is refused; the root itself becomes ".".
    std::filesystem::path relative = std::filesystem::path(fullPath).lexically_normal().lexically_relative(root);
    return !fullPath.empty() && !root.empty() && !relative.empty() && *relative.begin() != ".." && relative != ".";
}

void Paths::SetApplicationDataPath(std::string path) {
    std::lock_guard lock(g_pathsMutex);
    g_applicationDataPath = std::move(path);
}

}  // namespace moon
