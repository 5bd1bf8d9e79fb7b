#pragma once
// The URL-query form of an entity: key=value pairs joined by "&" (properties with a
// value, then the text entries, then the other entries), each side encoded by
// UrlEncode. Static only; any thread.

#include <string>

#include "sdk/core/KXEntity.h"

namespace moon {

class KXUrlImpl {
public:
    // UTF-8 bytes: a space becomes "+"; control bytes, bytes above 0x7E and the
    // characters @&;:<>=?"'/\!#%+$,{}|^[]` become "%" and two lowercase hex digits;
    // everything else stays. None gives the empty text.
    [[nodiscard]] static std::string UrlEncode(KXTextView str);
    // The empty text for a missing entity.
    [[nodiscard]] static std::string ToUrlQuery(const KXEntity* obj);
};

}  // namespace moon
