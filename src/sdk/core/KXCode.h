#pragma once
// The three result codes every SDK answer shares, and their tags for logs.

#include <cstdint>
#include <string>

namespace moon {

class KXCode {
public:
    static constexpr std::int32_t SUCC = 1;
    static constexpr std::int32_t FAIL = -1;
    static constexpr std::int32_t CANCEL = -2;

    [[nodiscard]] static bool isSucc(std::int32_t code) { return code == SUCC; }
    [[nodiscard]] static bool isFail(std::int32_t code) { return code == FAIL; }
    [[nodiscard]] static bool isCancel(std::int32_t code) { return code == CANCEL; }
    // "succ", "fail", "cancel", or the code in decimal.
    [[nodiscard]] static std::string getTag(std::int32_t code);
};

}  // namespace moon
