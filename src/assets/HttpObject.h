#pragma once
// What the asset manager's HTTP services hand their callbacks: the text (load type 1),
// the bytes (2), the picture (3), the bundle (4), or nothing on failure or for any
// other load type. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/Asset.h"
#include "engine/AssetBundle.h"
#include "engine/Bytes.h"

namespace moon {

using HttpObject = std::variant<std::monostate, std::string, Bytes, std::shared_ptr<const TextureAsset>,
                                std::shared_ptr<AssetBundle>>;

// (the object or nothing, the address asked for); called exactly once.
using HttpCallBack = std::function<void(const HttpObject& object, const std::string& address)>;
// The text or nothing; called exactly once.
using TextCallBack = std::function<void(const std::optional<std::string>& text)>;

}  // namespace moon
