#pragma once
// The call dispatcher of the SDK protocol: sends a call's parameters to the client,
// keeps the callbacks of calls that want an answer under fresh callback ids, and hands
// each callback message to the callback registered under its id.
//
// A callback stays registered until an answer without "_keep_" "true" arrives for its
// id, or until a later call of the same API name that starts with "setcallback" (any
// case) or carries "_keep_" replaces it; so such names have at most one live callback.
// Callback ids are the local time in 100 ns ticks since the year 1, "_", and seven
// digits from a generator seeded from the engine clock when the invoker is made.
//
// Main thread. Malformed messages, messages without an id and ids with nothing
// registered are dropped without a word; a callback that throws is logged.

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sdk/core/InvokeItem.h"
#include "sdk/core/KXBack.h"
#include "sdk/core/KXClient.h"
#include "sdk/core/KXParam.h"

namespace moon {

class KXInvoker {
public:
    // `client` may be none: every call then answers none or false.
    explicit KXInvoker(std::unique_ptr<KXClient> client);

    // False for an empty name or without a client.
    [[nodiscard]] bool isSupport(KXTextView apiName);
    // The client's immediate answer; none for an empty name or without a client. A
    // missing `param` is an empty parameter entity; with a callback the id is put into
    // `param` under "_id_".
    KXText invoke(KXTextView apiName, KXParam* param, KXBack callback);
    // False when either name is empty or there is no client.
    bool setCallbackDefault(KXTextView callbackFuncName, KXTextView callbackObjectName);
    void onCallbackDefault(KXTextView jsonStr);

    void RemoveBack(std::string_view id);
    [[nodiscard]] std::string CreateCallbackId();

    [[nodiscard]] const std::unordered_map<std::string, InvokeItem>& backs() const { return _backs; }
    [[nodiscard]] KXClient* client() const { return _client.get(); }

private:
    std::unique_ptr<KXClient> _client;
    std::unordered_map<std::string, InvokeItem> _backs;
    std::mt19937 _random;
};

}  // namespace moon
