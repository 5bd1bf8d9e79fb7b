#pragma once
// The parameter and answer entity of the SDK call protocol. It declares no properties
// and reserves four dictionary keys: the callback id, the name of the call being
// answered, the keep-the-callback flag and a single result value. Unlike a plain
// entity it accepts any text: a text that is not an object is kept whole as the result.

#include <string_view>

#include "sdk/core/KXEntity.h"

namespace moon {

class KXParam : public KXEntity {
    MOON_KX_ENTITY_CLASS(KXParam, KXEntity)

    static constexpr std::string_view KEY_ID = "_id_";
    static constexpr std::string_view KEY_API = "_api_";
    static constexpr std::string_view KEY_KEEP = "_keep_";
    static constexpr std::string_view KEY_RESULT = "_result_";

    // Nothing for none; a text longer than one character that starts with "{" is read
    // as an object; any other text is stored whole under "_result_".
    void fromJson(KXTextView jsonStr) override;

    KXParam& putResult(KXTextView result);
    [[nodiscard]] KXText getReslut() const { return get(KEY_RESULT); }
    template <class T>
    [[nodiscard]] T getReslut(T defaultValue) const {
        return get<T>(KEY_RESULT, std::move(defaultValue));
    }
    KXParam& putResultObj(KXValue result);
    [[nodiscard]] const KXValue* getReslutObj() const { return getObj(KEY_RESULT); }
};

}  // namespace moon
