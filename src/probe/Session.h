#pragma once
// A run a tool asked for, queued by its connection and taken by the main thread.

#include <memory>
#include <string>

namespace moon {

struct ClientController;

struct Session {
    std::string eventType;  // "change" (sendFile) or "remove" (removeFile)
    std::string luaPath;
    std::string luaCode;
    std::shared_ptr<ClientController> clientController;
};

}  // namespace moon
