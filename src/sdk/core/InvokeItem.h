#pragma once
// One registered SDK callback: the name of the call it answers and the callback.

#include <string>

#include "sdk/core/KXBack.h"

namespace moon {

struct InvokeItem {
    std::string ApiName;
    KXBack Callback;
};

}  // namespace moon
