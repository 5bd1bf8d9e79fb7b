#pragma once
// The entry points of the entity mapping (JsonNodeImpl does the work). Reading ignores
// texts that are none, at most one character long, malformed, or not an object; writing
// gives compact JSON. Static only; never throws.

#include <string>
#include <vector>

#include "sdk/core/KXEntity.h"

namespace moon {

class KXJsonUtil {
public:
    static void JsonStringToKXEntity(KXTextView jsonStr, KXEntity* obj);
    // With null values; a missing entity gives "{}".
    [[nodiscard]] static std::string KXEntityToJsonString(const KXEntity* obj);
    [[nodiscard]] static std::string KXEntityToJsonStringWithoutNull(const KXEntity* obj,
                                                                     const KXAttributeClass* jsonOutAttrType);
    template <KXListElement T>
    [[nodiscard]] static std::vector<T> parseList(KXTextView jsonArrStr) {
        return KXEntity::parseList<T>(jsonArrStr);
    }
    template <KXListElement T>
    [[nodiscard]] static std::string listToString(const KXList<T>& list) {
        return KXEntity::listToString<T>(list);
    }
};

}  // namespace moon
