#include "probe/ProbeWire.h"

#include <algorithm>
#include <charconv>

namespace moon::probe {

namespace {

// A field's text ends at its last non-zero byte; at least one byte is always taken, so
// an all-zero field reads as one zero byte (and a number field of zeros is refused).
std::string_view FieldText(std::string_view field) {
    std::size_t end = field.find_last_not_of('\0');
    return field.substr(0, end == std::string_view::npos ? 1 : end + 1);
}

std::expected<std::size_t, std::string> NumberField(std::string_view field, std::string_view name) {
    std::string_view text = FieldText(field);
    if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::unexpected("the " + std::string(name) + " field holds more than digits");
    }
    std::size_t value = 0;
    // Ten digits always fit a 64-bit size.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void AppendField(std::string& message, std::string_view text, std::size_t size) {
    text = text.substr(0, size);
    message.append(text);
    message.append(size - text.size(), '\0');
}

}  // namespace

std::expected<ProbeHeader, std::string> ReadHeader(std::string_view message) {
    if (message.size() < HEADER_SIZE) {
        return std::unexpected("a message of " + std::to_string(message.size()) + " bytes is shorter than its header");
    }
    std::size_t at = 0;
    auto next = [&](std::size_t size) {
        std::string_view field = message.substr(at, size);
        at += size;
        return field;
    };
    ProbeHeader header;
    header.taskId = FieldText(next(TASK_ID_SIZE));
    header.command = FieldText(next(COMMAND_SIZE));
    auto unused = NumberField(next(NUMBER_SIZE), "number");
    auto total = NumberField(next(NUMBER_SIZE), "total length");
    auto piece = NumberField(next(NUMBER_SIZE), "piece length");
    header.path = FieldText(next(PATH_SIZE));
    for (const auto* field : {&unused, &total, &piece}) {
        if (!*field) return std::unexpected(field->error());
    }
    header.totalLength = *total;
    header.pieceLength = *piece;
    if (header.totalLength > MAX_TASK_SIZE) {
        return std::unexpected("a task of " + std::to_string(header.totalLength) + " bytes is over the limit of " +
                               std::to_string(MAX_TASK_SIZE));
    }
    if (header.pieceLength > message.size() - HEADER_SIZE) {
        return std::unexpected("a piece of " + std::to_string(header.pieceLength) +
                               " bytes is larger than its message");
    }
    if (header.pieceLength > header.totalLength) {
        return std::unexpected("a piece of " + std::to_string(header.pieceLength) + " bytes is larger than its task");
    }
    return header;
}

std::string WriteMessage(const ProbeHeader& header, std::string_view piece) {
    std::string message;
    message.reserve(HEADER_SIZE + piece.size());
    AppendField(message, header.taskId, TASK_ID_SIZE);
    AppendField(message, header.command, COMMAND_SIZE);
    AppendField(message, "0", NUMBER_SIZE);
    AppendField(message, std::to_string(header.totalLength), NUMBER_SIZE);
    AppendField(message, std::to_string(header.pieceLength), NUMBER_SIZE);
    AppendField(message, header.path, PATH_SIZE);
    message.append(piece);
    return message;
}

}  // namespace moon::probe
