#pragma once
// Raw bytes as files, transfers and scripts exchange them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace moon {

using Bytes = std::vector<std::uint8_t>;

[[nodiscard]] inline std::string_view AsText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

[[nodiscard]] inline Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace moon
