#pragma once
// One connected tool as the monitor keeps it in LuaProbe::clientControllers: its
// connection id, the log kinds it asked for and the connection to send to. Entries are
// read and changed only under the table's lock; destroy() runs when the tool goes.

#include <memory>
#include <optional>
#include <string>

#include "probe/detail/WebSocketServer.h"

namespace moon {

struct ClientController {
    std::string id;
    // The digits of the relayed log kinds ("0" errors, "1" warnings, "2" information);
    // nothing relayed but monitor lines until the tool sets it.
    std::optional<std::string> logMode;
    // Set by the "--hotload" setting; nothing reads it yet.
    bool hotload = false;
    std::weak_ptr<probe::detail::WebSocketConnection> session;

    void destroy() {
        id.clear();
        logMode.reset();
        hotload = false;
        session.reset();
    }
};

}  // namespace moon
