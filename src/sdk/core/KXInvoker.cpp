/*
 * Pairs outgoing SDK calls with the answers that come back later. invoke stores the callback in
 * _backs under a fresh id and sends that id with the parameters; onCallbackDefault reads the id
 * from the answer, looks the callback up and runs it. The engine clock feeds both the ids and the
 * seed of the generator that completes them.
 */
#include "sdk/core/KXInvoker.h"

#include <chrono>
#include <exception>

#include "common/Log.h"
#include "engine/Clock.h"
#include "sdk/core/KXDictionary.h"
#include "sdk/core/KXResult.h"

namespace moon {
namespace {

constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;

// The local time as 100-nanosecond ticks since 0001-01-01 00:00, the clock's own count.
std::int64_t LocalTicks() {
    Clock& clock = Clock::Current();
    Clock::WallTime now = clock.Now();
    LocalDateTime local = Clock::ToLocal(now);
    using namespace std::chrono;
    auto day =
        sys_days(year(local.year) / month(static_cast<unsigned>(local.month)) / static_cast<unsigned>(local.day));
    auto epochOfTicks = sys_days(year(1) / January / 1);
    std::int64_t days = (day - epochOfTicks).count();
    // Whole seconds come from the local calendar fields: one day and one second after the origin
    // is 86401, or 864,010,000,000 ticks.
    std::int64_t seconds = days * 86400 + local.hour * 3600 + local.minute * 60 + local.second;
    auto sinceEpoch = duration_cast<nanoseconds>(now.time_since_epoch()).count();
    // The % operator keeps the sign, so a second is added for times before 1970: -100 ns becomes
    // 999,999,900 ns, then 9,999,999 ticks.
    std::int64_t fraction = ((sinceEpoch % 1'000'000'000) + 1'000'000'000) % 1'000'000'000 / 100;
    return seconds * TICKS_PER_SECOND + fraction;
}

}  // namespace

KXInvoker::KXInvoker(std::unique_ptr<KXClient> client)
    : _client(std::move(client)), _random(static_cast<std::mt19937::result_type>(LocalTicks())) {
    // Done in the body, when every member is already built, so the client receives a complete
    // invoker.
    if (_client) _client->setInvoker(*this);
}

bool KXInvoker::isSupport(KXTextView apiName) {
    if (!apiName || apiName->empty() || !_client) return false;
    return _client->isSupport(*apiName);
}

KXText KXInvoker::invoke(KXTextView apiName, KXParam* param, KXBack callback) {
    if (!apiName || apiName->empty()) return std::nullopt;
    KXParam empty;
    KXParam& sent = param ? *param : empty;
    if (callback) {
        std::string lower(*apiName);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        if (lower.starts_with("setcallback") || sent.get<bool>(KXParam::KEY_KEEP, false)) {
            // Older entries of this name must go before the new one is added, or the new one would
            // be erased with them.
            std::erase_if(_backs, [&](const auto& entry) { return KXKeyEqual{}(entry.second.ApiName, *apiName); });
        }
        std::string id = CreateCallbackId();
        // Registered before the client is called, so an answer arriving during that call already
        // finds its callback.
        _backs[id] = InvokeItem{std::string(*apiName), std::move(callback)};
        sent.put(KXParam::KEY_ID, id);
    }
    if (!_client) return std::nullopt;
    return _client->invoke(*apiName, sent.toJson());
}

bool KXInvoker::setCallbackDefault(KXTextView callbackFuncName, KXTextView callbackObjectName) {
    if (!callbackFuncName || callbackFuncName->empty() || !callbackObjectName || callbackObjectName->empty() ||
        !_client) {
        return false;
    }
    return _client->setCallbackDefault(*callbackFuncName, *callbackObjectName);
}

void KXInvoker::onCallbackDefault(KXTextView jsonStr) {
    if (!jsonStr || jsonStr->empty()) return;
    KXResult result;
    result.fromJson(jsonStr);
    KXText id = result.get(KXParam::KEY_ID);
    if (!id) return;
    auto found = _backs.find(*id);
    // The callback is taken out before it runs: it may well invoke again.
    std::optional<InvokeItem> item;
    // Copied and not moved, because a kept entry must stay usable for further answers.
    if (found != _backs.end()) item = found->second;
    KXText keep = result.get(KXParam::KEY_KEEP);
    // Only "true" in any letter case keeps the registration; a missing flag or another text, such
    // as "1", ends it.
    if (!keep || !KXKeyEqual{}(*keep, "true")) RemoveBack(*id);
    if (!item || !item->Callback) return;
    KXText data = result.data ? KXText(result.data->toJson()) : std::nullopt;
    try {
        item->Callback(result.code, result.msg, data);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

void KXInvoker::RemoveBack(std::string_view id) {
    if (auto found = _backs.find(std::string(id)); found != _backs.end()) _backs.erase(found);
}

std::string KXInvoker::CreateCallbackId() {
    std::uniform_int_distribution<int> below(0, 999'999);
    std::string prefix = std::to_string(LocalTicks()) + "_";
    std::string id;
    do {
        // The offset fixes the length at seven digits: a draw of 42 gives 1000042. Only the draw
        // changes on a repeat, as the prefix is taken once.
        id = prefix + std::to_string(1'000'000 + below(_random));
    } while (_backs.contains(id));
    return id;
}

}  // namespace moon
