/*
 * Packs a code with its value, or the debug switch, into a KXParam and sends it through KXSDK.
 */
#include "sdk/platform/TLog.h"

#include <string>
#include <utility>

#include "sdk/core/KXParam.h"
#include "sdk/platform/KXSDK.h"

namespace moon {

void TLog::SendLog(std::int32_t code, KXTextView value, KXBack back) {
    KXParam param;
    param.put("code", std::to_string(code));
    param.put("value", value);
    // A callback goes out even when `back` is empty; the test inside keeps the answer from calling
    // nothing.
    KXSDK::invoke("tlog", &param, [back = std::move(back)](std::int32_t answer, const KXText& msg, const KXText& data) {
        if (back) back(answer, msg, data);
    });
}

void TLog::SetDebug(bool isDebug) {
    KXParam param;
    param.put("debug", isDebug ? "True" : "False");
    KXSDK::invoke("tlogSetDebug", &param, [](std::int32_t, const KXText&, const KXText&) {});
}

}  // namespace moon
