// The desktop bridge that forwards every call to a helper process, so a studio can put
// a real device bridge (or the sdk-sim helper) behind the framework. One JSON object
// per line over the helper's stdin and stdout:
//
//   to the helper    {"id":1,"call":"hasClass","class":"<name>"}
//                    {"id":2,"call":"static","class":"<name>","method":"invoke","args":["<api>","<json>"]}
//                    {"id":3,"call":"activity","method":"CallAndroidFunc","args":["<param>"]}
//   from the helper  {"re":2,"value":"<text>" | true | false | null}   or   {"re":2,"error":"<why>"}
//                    {"message":{"object":"<scene object>","method":"<name>","text":"<text>","delay":<frames>}}
//
// A call waits for the answer with its id; message lines read meanwhile, and those
// read once per frame by a frame pump, go to SendMessage. A helper writes the messages a
// call causes before the call's answer, so they are queued when the call returns. A helper that has ended, or
// does not answer within ANSWER_TIMEOUT_MS, fails the call; malformed lines are logged
// and skipped.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/NativeBridge.h"

extern char** environ;

namespace moon {
namespace {

using Json = nlohmann::json;

constexpr int ANSWER_TIMEOUT_MS = 10000;
// How long a helper has to leave once its input has ended, and again after SIGTERM.
constexpr int HELPER_EXIT_GRACE_MS = 1000;
constexpr int HELPER_EXIT_POLL_MS = 10;
constexpr std::size_t MAX_LINE_BYTES = 16 << 20;

class ExternalBridge final : public NativeBridge {
public:
    ExternalBridge(pid_t pid, int socket) : m_pid(pid), m_socket(socket) {}

    ~ExternalBridge() override {
        if (auto token = m_pumpToken.lock(); token && Engine::Exists()) Engine::Current().RemoveFramePump(m_pumpId);
        // Closing our end is the helper's end of input; it should leave on its own. One
        // that does not is asked to, and one that ignores that too is killed: the client
        // never waits on a helper for ever.
        ::close(m_socket);
        if (ReapWithin(HELPER_EXIT_GRACE_MS)) return;
        ::kill(m_pid, SIGTERM);
        if (ReapWithin(HELPER_EXIT_GRACE_MS)) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

protected:
    bool DoHasClass(std::string_view className) override {
        auto answer = Ask({{"call", "hasClass"}, {"class", className}});
        return answer && std::holds_alternative<bool>(*answer) && std::get<bool>(*answer);
    }

    std::expected<NativeValue, std::string> DoCallStatic(const NativeCall& call) override {
        return Ask({{"call", "static"}, {"class", call.className}, {"method", call.method}, {"args", call.args}});
    }

    std::expected<void, std::string> DoCallActivity(const NativeCall& call) override {
        auto answer = Ask({{"call", "activity"}, {"method", call.method}, {"args", call.args}});
        if (!answer) return std::unexpected(answer.error());
        return {};
    }

private:
    // Whether the helper ended (and was reaped) within `ms`.
    bool ReapWithin(int ms) const {
        for (int waited = 0;; waited += HELPER_EXIT_POLL_MS) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) != 0) return true;
            if (waited >= ms) return false;
            ::usleep(HELPER_EXIT_POLL_MS * 1000);
        }
    }

    std::expected<NativeValue, std::string> Ask(Json request) {
        EnsurePump();
        if (m_ended) return std::unexpected("the helper process has ended");
        int id = ++m_lastId;
        request["id"] = id;
        std::string line = request.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        std::string_view rest = line;
        while (!rest.empty()) {
            ssize_t sent = ::send(m_socket, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) return End("cannot write to the helper process");
            rest.remove_prefix(static_cast<std::size_t>(sent));
        }
        while (true) {
            while (auto next = NextLine()) {
                if (auto answer = TakeLine(*next, id)) return std::move(*answer);
            }
            if (m_ended) return std::unexpected("the helper process has ended");
            pollfd fd{m_socket, POLLIN, 0};
            int ready = ::poll(&fd, 1, ANSWER_TIMEOUT_MS);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return std::unexpected("the helper process did not answer");
            ReadAvailable();
        }
    }

    // A line for call `id`: its answer. Messages are queued; anything else is logged.
    std::optional<std::expected<NativeValue, std::string>> TakeLine(const std::string& line, int id) {
        Json json = Json::parse(line, nullptr, false);
        if (!json.is_object()) {
            Console::Write(ConsoleKind::Warning, "NativeBridge helper: not a JSON object line: " + line.substr(0, 200));
            return std::nullopt;
        }
        if (json.contains("message")) {
            QueueMessage(json["message"], line);
            return std::nullopt;
        }
        if (!json.contains("re") || !json["re"].is_number_integer() || json["re"].get<std::int64_t>() != id) {
            if (id != 0)
                Console::Write(ConsoleKind::Warning, "NativeBridge helper: stray line: " + line.substr(0, 200));
            return std::nullopt;
        }
        if (json.contains("error")) {
            const Json& error = json["error"];
            return std::unexpected(error.is_string() ? error.get<std::string>() : error.dump());
        }
        const Json& value = json.contains("value") ? json["value"] : Json();
        if (value.is_string()) return NativeValue(value.get<std::string>());
        if (value.is_boolean()) return NativeValue(value.get<bool>());
        return NativeValue();
    }

    void QueueMessage(const Json& message, const std::string& line) {
        auto text = [&](const char* key) -> const std::string* {
            if (!message.is_object() || !message.contains(key) || !message[key].is_string()) return nullptr;
            return &message[key].get_ref<const std::string&>();
        };
        const std::string* object = text("object");
        const std::string* method = text("method");
        const std::string* body = text("text");
        int delay = 0;
        if (message.is_object() && message.contains("delay")) {
            const Json& d = message["delay"];
            delay = d.is_number_integer() && d.get<std::int64_t>() >= 0 && d.get<std::int64_t>() <= 100000
                        ? d.get<int>()
                        : -1;
        }
        if (!object || !method || !body || delay < 0) {
            Console::Write(ConsoleKind::Warning, "NativeBridge helper: bad message line: " + line.substr(0, 200));
            return;
        }
        SendMessage({*object, *method, *body, delay});
    }

    // Reads whatever the helper has written, without waiting.
    void ReadAvailable() {
        char buffer[65536];
        while (!m_ended) {
            ssize_t got = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                m_input.append(buffer, static_cast<std::size_t>(got));
                if (m_input.size() > MAX_LINE_BYTES && m_input.find('\n') == std::string::npos) {
                    Console::Write(ConsoleKind::Warning, "NativeBridge helper: a line over 16 MiB is dropped");
                    m_input.clear();
                }
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            End("the helper process has ended");
        }
    }

    std::optional<std::string> NextLine() {
        auto newline = m_input.find('\n');
        if (newline == std::string::npos) return std::nullopt;
        std::string line = m_input.substr(0, newline);
        m_input.erase(0, newline + 1);
        return line;
    }

    std::unexpected<std::string> End(std::string why) {
        if (!m_ended) Console::Write(ConsoleKind::Error, "NativeBridge helper: " + why);
        m_ended = true;
        return std::unexpected(std::move(why));
    }

    // Messages the helper sends between calls are read once per frame. The pump is
    // registered with the engine that runs at the first call, and again after that
    // engine is gone and another runs; the token tells which.
    void EnsurePump() {
        if (!Engine::Exists() || !m_pumpToken.expired()) return;
        auto token = std::make_shared<int>(0);
        m_pumpToken = token;
        m_pumpId = Engine::Current().AddFramePump([this, token] {
            ReadAvailable();
            while (auto line = NextLine()) TakeLine(*line, 0);
        });
    }

    pid_t m_pid;
    int m_socket;
    int m_lastId = 0;
    bool m_ended = false;
    std::string m_input;
    std::weak_ptr<int> m_pumpToken;
    Engine::PumpId m_pumpId = 0;
};

}  // namespace

std::expected<std::unique_ptr<NativeBridge>, std::string> NativeBridge::CreateExternal(
    std::vector<std::string> command) {
    if (command.empty()) return std::unexpected("no helper command");
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return std::unexpected("cannot make the helper's channel");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so only stdin and stdout reach the helper.
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    if (spawned != 0) {
        ::close(sockets[0]);
        return std::unexpected("cannot start the helper " + command[0]);
    }
    return std::make_unique<ExternalBridge>(pid, sockets[0]);
}

}  // namespace moon
