#pragma once
// One tool's connection on "/lua": registers the tool on open, assembles its tasks from
// the pieces it sends, dispatches each whole task (a setting, a run to queue) and
// acknowledges every message with "90@{"command":"nextTask"}", so the tool sends one
// piece per acknowledgement.
//
// A task is a run of pieces under one task id; a new id starts a new task and drops an
// unfinished one. Nothing a tool sends is copied before its header is checked: a
// malformed header, a piece past its task's total or a task over the size limit drops
// the task with a warning, and a connection that sends MAX_BAD_MESSAGES such messages in
// a row is closed. Called on the serving thread, one call at a time.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "probe/detail/WebSocketServer.h"

namespace moon {

struct ClientController;

class WSLua final : public probe::detail::WebSocketHandler {
public:
    static constexpr int MAX_BAD_MESSAGES = 8;

    explicit WSLua(std::shared_ptr<probe::detail::WebSocketConnection> connection);

    void OnOpen() override;
    void OnMessage(std::string_view message) override;
    void OnClose() override;
    void OnError(const std::string& message) override;

    std::string result;  // the task's payload assembled so far
    std::string currentTaskId;
    std::string currentTaskFilePath;
    std::size_t totalCount = 0;  // bytes assembled

private:
    enum class TaskState { Assembling, Done, Dropped };

    // Answers whether the piece was taken.
    bool Assemble(std::string_view message);
    void Drop(const std::string& reason);
    void Dispatch(const std::string& command, const std::string& path, const std::string& text);
    void ApplySetting(const std::string& text);
    void Send(std::string_view text) const;
    void Forget();

    std::weak_ptr<probe::detail::WebSocketConnection> m_connection;
    std::string m_id;
    std::shared_ptr<ClientController> m_controller;
    std::size_t m_taskLength = 0;
    TaskState m_taskState = TaskState::Done;
    int m_badInARow = 0;
};

}  // namespace moon
