/*
 * Takes text messages from the native side and either forwards them to a script callback or acts
 * on them in the launcher. Each component registers its two receivers in OnAttach; the Lua ones go
 * through ToLua, while IosBackHost splits its text at ";" and chooses by the first piece. Start
 * parameters are stored in FirstUtil before InitKx is called, so the launcher's start-up already
 * finds them in place.
 */
#include "launcher/ActionHandlers.h"

#include <array>
#include <charconv>

#include "common/FirstUtil.h"
#include "common/Log.h"
#include "common/detail/TextScan.h"
#include "engine/NativeBridge.h"
#include "launcher/UpdateWork.h"
#include "telemetry/FirstRecordMsg.h"

namespace moon {

namespace {

void ToLua(const std::function<void(std::string_view)>& callBack, std::string_view method, std::string_view param) {
    // Calling an empty std::function would throw, so a message that comes before the scripts have
    // set their callback ends here.
    if (!callBack) {
        Log::Debug(std::string(method) + ": the scripts take no native messages yet; dropped: " + std::string(param));
        return;
    }
    callBack(param);
}

// The start parameters "key|…|…|keyFile|target": the file-scrambling key (an integer,
// kept as text too), the key file's name and the package target, each when present.
void ApplyStartParameters(std::string_view fields) {
    std::array<std::string_view, 5> field{};
    const std::size_t count = detail::SplitFields<'|'>(fields, field);
    int key = 0;
    const auto [end, error] = std::from_chars(field[0].data(), field[0].data() + field[0].size(), key);
    // The whole field must be consumed: "12a" parses as 12 but stops before the "a" and is
    // refused, as are an empty field and a number too large for an int.
    if (error != std::errc() || end != field[0].data() + field[0].size()) {
        // A key that is no number would unscramble every packed file wrongly; the
        // key stays as it was.
        Log::Error("IosBackHost: the scrambling key '" + std::string(field[0]) + "' is not an integer; it is ignored");
    } else {
        // Number and text change together, because ControlFiles tests XorKey to decide whether to
        // unscramble and then passes XorKeyStr as the key.
        FirstUtil::XorKey = key;
        FirstUtil::XorKeyStr = std::string(field[0]);
    }
    // These fields are applied even when the key was refused; a field that is absent leaves the
    // earlier value.
    if (count >= 4) FirstUtil::KeyDicStr = std::string(field[3]);
    if (count >= 5) FirstUtil::PGTarget = std::string(field[4]);
}

}  // namespace

void AndroidActionHandler::OnAttach() {
    // The lambdas hold a bare pointer to this component, so they must not be called once it is
    // gone.
    NativeBridge::AddReceiver(*this, "AndroidBackHost", [this](const std::string& text) { AndroidBackHost(text); });
    NativeBridge::AddReceiver(*this, "AndroidBackLua", [this](const std::string& text) { AndroidBackLua(text); });
}

void AndroidActionHandler::AndroidBackHost(const std::string&) {}

void AndroidActionHandler::AndroidBackLua(const std::string& param) { ToLua(LuaCallBack, "AndroidBackLua", param); }

void IosActionHandler::OnAttach() {
    NativeBridge::AddReceiver(*this, "IosBackHost", [this](const std::string& text) { IosBackHost(text); });
    NativeBridge::AddReceiver(*this, "IosBackLua", [this](const std::string& text) { IosBackLua(text); });
}

void IosActionHandler::IosBackHost(const std::string& param) {
    // The pieces are views into the message and hold only during this call, so what is kept is
    // copied into strings.
    std::array<std::string_view, 4> piece{};
    const std::size_t count = detail::SplitFields<';'>(param, piece);
    if (piece[0] == "InitSdk" && count >= 4) {
        FirstRecordMsg::SetIosDeviceInfo(piece[1], piece[2], piece[3]);
    } else if (piece[0] == "InitSdkKx" && count >= 2) {
        // For "InitSdkKx;12|a|b|k|t" IosParam keeps the whole "12|a|b|k|t"; then XorKey becomes
        // 12, KeyDicStr "k" and PGTarget "t".
        FirstUtil::IosParam = std::string(piece[1]);
        ApplyStartParameters(piece[1]);
        // Without a launcher instance the parameters are still stored, but nothing is started.
        if (UpdateWork* launcher = UpdateWork::Instance.get()) launcher->InitKx();
    }
}

void IosActionHandler::IosBackLua(const std::string& param) { ToLua(LuaCallBack, "IosBackLua", param); }

}  // namespace moon
