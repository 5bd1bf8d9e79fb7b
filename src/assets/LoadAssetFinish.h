#pragma once
// What a bundle load hands to its callers, and the callback that receives it. A load
// gives the bundle itself, or the asset taken out of it, or nothing when it failed.
// Callbacks combine: a load joined by several callers calls each of them, in the order
// they joined. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/AssetBundleManifest.h"

namespace moon {

struct LoadedObject {
    std::shared_ptr<AssetBundle> bundle;
    std::shared_ptr<const Asset> asset;

    explicit operator bool() const { return bundle || asset; }
    friend bool operator==(const LoadedObject&, const LoadedObject&) = default;
};

class LoadAssetFinish {
public:
    using Call = std::function<void(const LoadedObject& object, const std::optional<std::string>& path)>;

    LoadAssetFinish() = default;
    LoadAssetFinish(Call call) {
        if (call) m_calls.push_back(std::move(call));
    }

    [[nodiscard]] bool empty() const { return m_calls.empty(); }
    explicit operator bool() const { return !empty(); }
    // Adds `other`'s calls after this one's.
    void Add(const LoadAssetFinish& other) { m_calls.insert(m_calls.end(), other.m_calls.begin(), other.m_calls.end()); }

    // Calls every combined callback; a copy is called, so a callback may change the
    // tables this one came from.
    void operator()(const LoadedObject& object, const std::optional<std::string>& path) const {
        auto calls = m_calls;
        for (const auto& call : calls) call(object, path);
    }

private:
    std::vector<Call> m_calls;
};

}  // namespace moon
