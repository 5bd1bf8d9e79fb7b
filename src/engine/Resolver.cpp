/*
 * Keeps a table of host overrides behind one lock, where a later entry for a host replaces the
 * earlier one.
 */
#include "engine/Resolver.h"

#include <map>
#include <mutex>

namespace moon {

namespace {

std::mutex g_mutex;
std::map<std::string, std::optional<std::string>> g_overrides;

}  // namespace

void Resolver::SetOverride(std::string host, std::optional<std::string> address) {
    std::lock_guard lock(g_mutex);
    g_overrides[std::move(host)] = std::move(address);
}

void Resolver::ClearOverrides() {
    std::lock_guard lock(g_mutex);
    g_overrides.clear();
}

std::optional<std::optional<std::string>> Resolver::OverrideFor(const std::string& host) {
    std::lock_guard lock(g_mutex);
    auto it = g_overrides.find(host);
    // The outer optional says whether an entry exists; the inner one, returned below, may itself
    // be empty.
    if (it == g_overrides.end()) return std::nullopt;
    return it->second;
}

}  // namespace moon
