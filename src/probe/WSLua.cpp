#include "probe/WSLua.h"

#include "engine/Console.h"
#include "probe/LuaProbe.h"
#include "probe/ProbeWire.h"

namespace moon {

namespace {

constexpr std::string_view DEFAULT_LOG_MODE = "01234";

void Warn(const std::string& text) { Console::Write(ConsoleKind::Warning, text); }

}  // namespace

WSLua::WSLua(std::shared_ptr<probe::detail::WebSocketConnection> connection)
    : m_connection(connection), m_id(connection->id()) {}

void WSLua::OnOpen() {
    m_controller = std::make_shared<ClientController>();
    m_controller->id = m_id;
    m_controller->session = m_connection;
    std::size_t count = LuaProbe::clientControllers.With([&](auto& controllers) {
        controllers[m_id] = m_controller;
        return controllers.size();
    });
    Console::Write(ConsoleKind::Log, "LuaProbe：连接了（" + std::to_string(count) + "） -> " + m_id);
}

void WSLua::OnClose() {
    Forget();
    std::size_t count = LuaProbe::clientControllers.With([](auto& controllers) { return controllers.size(); });
    Console::Write(ConsoleKind::Log, "LuaProbe：断开了（" + std::to_string(count) + "） -> " + m_id);
}

void WSLua::OnError(const std::string& message) {
    Console::Write(ConsoleKind::Error, "LuaProbe：出错了 -> " + message);
    Forget();
}

void WSLua::Forget() {
    LuaProbe::clientControllers.With([&](auto& controllers) {
        controllers.erase(m_id);
        m_controller->destroy();
    });
}

void WSLua::OnMessage(std::string_view message) {
    if (!Assemble(message) && ++m_badInARow >= MAX_BAD_MESSAGES) {
        Warn("LuaProbe：连续收到无效消息，关闭连接 -> " + m_id);
        if (auto connection = m_connection.lock()) connection->Close();
        return;
    }
    Send(probe::NEXT_TASK);
}

bool WSLua::Assemble(std::string_view message) {
    auto header = probe::ReadHeader(message);
    if (!header) {
        Drop(header.error());
        return false;
    }
    if (header->taskId != currentTaskId) {
        currentTaskId = header->taskId;
        currentTaskFilePath = header->path;
        totalCount = 0;
        result.clear();
        result.reserve(header->totalLength);
        m_taskLength = header->totalLength;
        m_taskState = TaskState::Assembling;
    }
    // The rest of a dropped task is acknowledged and ignored: its tool learns of the drop
    // only from the warning, and must not be counted as sending garbage for finishing it.
    if (m_taskState == TaskState::Dropped) return true;
    if (m_taskState == TaskState::Done || header->pieceLength > m_taskLength - totalCount) {
        Drop("a piece of " + std::to_string(header->pieceLength) + " bytes goes past its task's total of " +
             std::to_string(m_taskLength));
        return false;
    }
    result.append(message.substr(probe::HEADER_SIZE, header->pieceLength));
    totalCount += header->pieceLength;
    m_badInARow = 0;
    if (totalCount == m_taskLength) {
        m_taskState = TaskState::Done;
        std::string text = std::move(result);
        result = {};
        Dispatch(header->command, currentTaskFilePath, text);
    }
    return true;
}

void WSLua::Drop(const std::string& reason) {
    Warn("LuaProbe：丢弃了任务 " + currentTaskId + " -> " + reason);
    m_taskState = TaskState::Dropped;
    result = {};
    totalCount = 0;
}

void WSLua::Dispatch(const std::string& command, const std::string& path, const std::string& text) {
    if (command == probe::COMMAND_SETTING) return ApplySetting(text);
    if (command == probe::COMMAND_SEND_FILE || command == probe::COMMAND_REMOVE_FILE) {
        if (text.empty()) return;
        Session run{command == probe::COMMAND_SEND_FILE ? "change" : "remove", path, text, m_controller};
        LuaProbe::queue.With([&](auto& runs) { runs.push_back(std::move(run)); });
        return;
    }
    Warn("LuaProbe：未知的指令类型 -> " + command);
}

void WSLua::ApplySetting(const std::string& text) {
    auto equals = text.find('=');
    std::string name = text.substr(0, equals);
    if (name == "--log") {
        std::string mode = equals == std::string::npos ? std::string(DEFAULT_LOG_MODE) : text.substr(equals + 1);
        LuaProbe::clientControllers.With([&](auto&) { m_controller->logMode = mode; });
        if (LuaProbe::LuaProbeLogSetting) LuaProbe::LuaProbeLogSetting(name, mode);
    } else if (name == "--hotload") {
        LuaProbe::clientControllers.With([&](auto&) { m_controller->hotload = true; });
    } else {
        Warn("LuaProbe：未处理的设置指令 -> " + text);
    }
}

void WSLua::Send(std::string_view text) const {
    if (auto connection = m_connection.lock()) connection->Send(std::string(text) + std::string(probe::DELIMITER));
}

}  // namespace moon
