#pragma once
// The remote monitor's message format, both ways. A tool sends binary messages: a
// 340-byte header of zero-padded fields (task id, command, an unused number, the task's
// total payload length, this piece's length, the file path) and then the piece. The
// device answers with text messages, each a prefix ("03@", "90@" …) and a text, ended by
// DELIMITER. The monitor reads headers with ReadHeader; probe-client writes them with
// WriteMessage. Plain functions; any thread.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace moon::probe {

// Ends every message the device sends and every log entry.
inline constexpr std::string_view DELIMITER = "@@@\n\r@@@";

inline constexpr std::string_view PREFIX_ERROR = "10@";
inline constexpr std::string_view PREFIX_WARNING = "11@";
inline constexpr std::string_view PREFIX_INFO = "12@";
inline constexpr std::string_view PREFIX_MONITOR = "--@";
inline constexpr std::string_view PREFIX_RESULT = "03@";
inline constexpr std::string_view PREFIX_FAILED = "00@";
// Sent after every message a tool sends, so the tool knows to send the next piece.
inline constexpr std::string_view NEXT_TASK = R"(90@{"command":"nextTask"})";

inline constexpr std::string_view COMMAND_SETTING = "setting";
inline constexpr std::string_view COMMAND_SEND_FILE = "sendFile";
inline constexpr std::string_view COMMAND_REMOVE_FILE = "removeFile";

inline constexpr std::size_t TASK_ID_SIZE = 40;
inline constexpr std::size_t COMMAND_SIZE = 10;
inline constexpr std::size_t NUMBER_SIZE = 10;
inline constexpr std::size_t PATH_SIZE = 260;
inline constexpr std::size_t HEADER_SIZE = TASK_ID_SIZE + COMMAND_SIZE + 3 * NUMBER_SIZE + PATH_SIZE;
inline constexpr std::size_t MAX_MESSAGE_SIZE = 1'048'576;
inline constexpr std::size_t MAX_TASK_SIZE = 12'582'912;
// The largest piece that fits one message with its header.
inline constexpr std::size_t MAX_PIECE_SIZE = MAX_MESSAGE_SIZE - HEADER_SIZE;

struct ProbeHeader {
    std::string taskId;
    std::string command;
    std::string path;
    std::size_t totalLength = 0;  // of the whole task's payload
    std::size_t pieceLength = 0;  // of the piece in this message
};

// The header of a tool's message, checked before anything of it is copied: the message
// holds a whole header, the three number fields are decimal digits only, the total is
// at most MAX_TASK_SIZE and the piece fits both the message and the total. The reason
// otherwise, for the warning line.
[[nodiscard]] std::expected<ProbeHeader, std::string> ReadHeader(std::string_view message);

// A tool's message: the header's fields zero-padded (each cut to its size) and the piece.
[[nodiscard]] std::string WriteMessage(const ProbeHeader& header, std::string_view piece);

}  // namespace moon::probe
