#pragma once
// An SDK answer: a result code, a message and a data entity, on top of the parameter
// entity's dictionaries. A fresh result has code 0 and neither message nor data.

#include <cstdint>
#include <memory>

#include "sdk/core/KXParam.h"

namespace moon {

class KXResult : public KXParam {
public:
#define MOON_KX_RESULT_PROPERTIES(PROPERTY) \
    PROPERTY(std::int32_t, code)            \
    PROPERTY(KXText, msg)                   \
    PROPERTY(std::shared_ptr<KXParam>, data)
    MOON_KX_ENTITY(KXResult, KXParam, MOON_KX_RESULT_PROPERTIES)

    static constexpr std::int32_t SUCC = 1;
    static constexpr std::int32_t FAIL = -1;
    static constexpr std::int32_t CANCEL = -2;
};

}  // namespace moon
