/*
 * Guards the entity mapping in JsonNodeImpl: input is checked before it reaches the entity, and
 * standard exceptions raised while mapping are logged here instead of reaching the caller.
 */
#include "sdk/core/KXJsonUtil.h"

#include <exception>

#include "sdk/core/JsonNodeImpl.h"

namespace moon {
namespace {

std::string Write(const KXEntity* obj, bool withNull, const KXAttributeClass* jsonOutAttrType) {
    try {
        return JsonNodeImpl::Dump(JsonNodeImpl::KXEntityToJSONObject(obj, withNull, jsonOutAttrType));
    } catch (const std::exception& e) {
        JsonNodeImpl::LogErr(std::string("KXJson write err: ") + e.what());
        // An empty object stands in for the failed text, so callers still receive valid JSON.
        return "{}";
    }
}

}  // namespace

void KXJsonUtil::JsonStringToKXEntity(KXTextView jsonStr, KXEntity* obj) {
    // The shortest object, "{}", has two characters, so anything shorter is dropped without
    // parsing.
    if (!obj || !jsonStr || jsonStr->size() <= 1) return;
    std::optional<JsonNode> root = JsonNodeImpl::Parse(*jsonStr);
    if (!root || !root->is_object()) return;
    try {
        JsonNodeImpl::JSONObjectToKXEntity(*root, *obj);
    } catch (const std::exception& e) {
        // Only allocation can fail here; the entity keeps what was read so far.
        JsonNodeImpl::LogErr(std::string("KXJson read err: ") + e.what());
    }
}

std::string KXJsonUtil::KXEntityToJsonString(const KXEntity* obj) { return Write(obj, true, nullptr); }

std::string KXJsonUtil::KXEntityToJsonStringWithoutNull(const KXEntity* obj, const KXAttributeClass* jsonOutAttrType) {
    return Write(obj, false, jsonOutAttrType);
}

}  // namespace moon
