/*
 * Sorts incoming text into JSON objects and plain results.
 */
#include "sdk/core/KXParam.h"

namespace moon {

void KXParam::fromJson(KXTextView jsonStr) {
    if (!jsonStr) return;
    if (jsonStr->size() > 1 && jsonStr->front() == '{') {
        // The qualified call reaches the base reader; an unqualified one would recurse. A lone "{"
        // goes to the result instead.
        KXEntity::fromJson(jsonStr);
    } else {
        putResult(jsonStr);
    }
}

KXParam& KXParam::putResult(KXTextView result) {
    put(KEY_RESULT, result);
    return *this;
}

KXParam& KXParam::putResultObj(KXValue result) {
    putObj(KEY_RESULT, std::move(result));
    return *this;
}

}  // namespace moon
