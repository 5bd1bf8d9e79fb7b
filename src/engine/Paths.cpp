#include "engine/Paths.h"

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

void Paths::SetApplicationDataPath(std::string path) {
    std::lock_guard lock(g_pathsMutex);
    g_applicationDataPath = std::move(path);
}

}  // namespace moon
