/*
 * Gives result codes their log tags; a code without one, such as 7, becomes "7".
 */
#include "sdk/core/KXCode.h"

namespace moon {

std::string KXCode::getTag(std::int32_t code) {
    switch (code) {
        case SUCC:
            return "succ";
        case FAIL:
            return "fail";
        case CANCEL:
            return "cancel";
        default:
            return std::to_string(code);
    }
}

}  // namespace moon
