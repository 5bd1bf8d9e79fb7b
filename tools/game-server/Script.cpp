/*
 * Turns JSON text into a GameScript and picks the answer to a payload from its rules.
 * ParseGameScript takes one Reader through all the fields; a bad field records its problem there
 * and reading mostly carries on, until the check at the end returns either the first problem or
 * the script. Fields absent from the JSON keep the defaults set in GameScript. LoadGameScript does
 * the same for a file and puts its path before a parse problem.
 */
#include "game-server/Script.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include <nlohmann/json.hpp>

#include "game-server/Hex.h"
#include "shared/Files.h"

namespace moon::tools::game {

namespace {

using Json = nlohmann::json;

// The first problem of a script, found while reading it field by field; each check
// names the field by its path ("push.everyMs") so the author finds it at once.
class Reader {
public:
    // An empty text can stand for "no problem" because Fail() writes at least the ": " separator.
    [[nodiscard]] bool failed() const { return !m_problem.empty(); }
    [[nodiscard]] const std::string& problem() const { return m_problem; }

    // Keeps the first problem and ignores later ones, so callers may go on reading after a failure
    // without losing the original cause.
    void Fail(const std::string& field, const std::string& what) {
        if (!failed()) m_problem = field + ": " + what;
    }

    // At the root `where` is empty and the key is named alone; deeper down the two are joined, as
    // in "push.evry". The library iterates an object in key order, so of several unknown keys the
    // first in that order is reported.
    void OnlyKeys(const Json& object, const std::string& where, std::initializer_list<std::string_view> known) {
        for (const auto& [key, value] : object.items()) {
            if (std::find(known.begin(), known.end(), key) == known.end()) {
                Fail(where.empty() ? key : where + "." + key, "unknown key");
                return;
            }
        }
    }

    // The parser stores non-negative whole numbers as unsigned and negative ones as signed.
    // is_number_integer() is true for both, so the unsigned test must come first; comparing before
    // the cast keeps 9223372036854775808 from turning negative. A value such as 5.0 is a float,
    // matches neither branch and is refused. `max` must not be negative, since it is cast to
    // unsigned.
    std::optional<std::int64_t> Whole(const Json& value, const std::string& field, std::int64_t min,
                                      std::int64_t max) {
        if (value.is_number_unsigned()) {
            // Past the signed range is past every bound here.
            auto number = value.get<std::uint64_t>();
            if (number <= std::uint64_t(max) && std::int64_t(number) >= min) return std::int64_t(number);
        } else if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if (number >= min && number <= max) return number;
        }
        Fail(field, "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
        return std::nullopt;
    }

    // A value that is not a string and a string that is not hex end in the same message. An empty
    // string is accepted as no bytes.
    std::optional<Bytes> Hex(const Json& value, const std::string& field) {
        if (value.is_string()) {
            if (auto bytes = ParseHex(value.get<std::string>())) return bytes;
        }
        Fail(field, "must be a text of hex digit pairs");
        return std::nullopt;
    }

    // A downstream frame's type byte and body; its length must fit the 16-bit field.
    std::optional<Bytes> Frame(const Json& value, const std::string& field) {
        auto frame = Hex(value, field);
        if (frame && frame->size() > 0xFFFF) {
            Fail(field, "is " + std::to_string(frame->size()) + " bytes, more than a frame holds (65535)");
            return std::nullopt;
        }
        return frame;
    }

private:
    std::string m_problem;
};

// "none" becomes an empty rule list, which Answer() can never match. Any other unknown word falls
// through to the list check and is refused there.
std::vector<ReplyRule> ReadRules(Reader& reader, const Json& value) {
    if (value.is_string()) {
        auto mode = value.get<std::string>();
        if (mode == "echo") return {ReplyRule{.frames = {ReplyFrame{.echo = true}}}};
        if (mode == "none") return {};
    }
    if (!value.is_array()) {
        reader.Fail("onMessage", "must be \"echo\", \"none\" or a list of rules");
        return {};
    }
    std::vector<ReplyRule> rules;
    for (std::size_t i = 0; i < value.size() && !reader.failed(); ++i) {
        const std::string where = "onMessage[" + std::to_string(i) + "]";
        const Json& entry = value[i];
        if (!entry.is_object()) {
            reader.Fail(where, "must be an object with \"frames\" and maybe \"match\"");
            break;
        }
        reader.OnlyKeys(entry, where, {"match", "frames"});
        ReplyRule rule;
        if (entry.contains("match")) {
            // Without "match" the prefix stays empty, which StartsWith accepts for every payload,
            // so rules placed after such a rule are never reached.
            if (auto match = reader.Hex(entry["match"], where + ".match")) rule.match = std::move(*match);
        }
        if (!entry.contains("frames") || !entry["frames"].is_array()) {
            reader.Fail(where + ".frames", "must be a list of frames");
            break;
        }
        const Json& frames = entry["frames"];
        for (std::size_t f = 0; f < frames.size() && !reader.failed(); ++f) {
            const std::string field = where + ".frames[" + std::to_string(f) + "]";
            // Tested before the hex reading, which would refuse the word; "echo" is not valid hex,
            // so the two forms cannot be confused. A value that is not a string compares unequal
            // and is refused by Frame().
            if (frames[f] == "echo") {
                rule.frames.push_back(ReplyFrame{.echo = true});
            } else if (auto frame = reader.Frame(frames[f], field)) {
                rule.frames.push_back(ReplyFrame{.frame = std::move(*frame)});
            }
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// A push with a bad field still comes back partly filled. That does no harm, because the reader
// has failed by then and ParseGameScript discards the whole script.
std::optional<PushFrame> ReadPush(Reader& reader, const Json& value) {
    if (!value.is_object()) {
        reader.Fail("push", "must be an object with \"everyMs\" and \"frame\"");
        return std::nullopt;
    }
    reader.OnlyKeys(value, "push", {"everyMs", "frame", "times"});
    if (!value.contains("everyMs") || !value.contains("frame")) {
        reader.Fail("push", "needs both \"everyMs\" and \"frame\"");
        return std::nullopt;
    }
    PushFrame push;
    if (auto every = reader.Whole(value["everyMs"], "push.everyMs", 1, 3'600'000)) {
        push.every = std::chrono::milliseconds(*every);
    }
    if (auto frame = reader.Frame(value["frame"], "push.frame")) push.frame = std::move(*frame);
    if (value.contains("times")) {
        if (auto times = reader.Whole(value["times"], "push.times", 1, std::numeric_limits<int>::max())) {
            push.times = static_cast<int>(*times);
        }
    }
    return push;
}

// True takes the SplitWrites defaults and false is the same as leaving the key out. An object
// changes only what it names: {"pauseMs": 5} still writes one byte at a time.
std::optional<SplitWrites> ReadSplit(Reader& reader, const Json& value) {
    if (value.is_boolean()) {
        if (value.get<bool>()) return SplitWrites{};
        return std::nullopt;
    }
    if (!value.is_object()) {
        reader.Fail("splitReplies", "must be true, false or {\"bytes\": N, \"pauseMs\": M}");
        return std::nullopt;
    }
    reader.OnlyKeys(value, "splitReplies", {"bytes", "pauseMs"});
    SplitWrites split;
    if (value.contains("bytes")) {
        // The upper bound equals the largest whole frame: 2 length bytes plus 65,535 of type and
        // body.
        if (auto bytes = reader.Whole(value["bytes"], "splitReplies.bytes", 1, 65537)) {
            split.bytes = static_cast<std::size_t>(*bytes);
        }
    }
    if (value.contains("pauseMs")) {
        if (auto pause = reader.Whole(value["pauseMs"], "splitReplies.pauseMs", 0, 1000)) {
            split.pause = std::chrono::milliseconds(*pause);
        }
    }
    return split;
}

bool StartsWith(std::span<const std::uint8_t> payload, const Bytes& prefix) {
    // The size test must come first, or std::equal would read past the end of a payload shorter
    // than the prefix.
    return payload.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), payload.begin());
}

}  // namespace

// Rules are tried in order and the first match decides, even when its frame list is empty. With
// the rule {"match": "0a01", "frames": ["0301ff", "echo"]}, the payload 0a 01 07 is answered by 03
// 01 ff and then 03 0a 01 07. The frames carry no length yet.
std::vector<Bytes> GameScript::Answer(std::span<const std::uint8_t> payload) const {
    for (const auto& rule : rules) {
        if (!StartsWith(payload, rule.match)) continue;
        std::vector<Bytes> frames;
        frames.reserve(rule.frames.size());
        for (const auto& reply : rule.frames) {
            if (!reply.echo) {
                // Copied, not moved, because the same rule has to answer later payloads too.
                frames.push_back(reply.frame);
                continue;
            }
            // Any upstream payload fits: its limit (65,533 bytes) leaves room for the type byte.
            Bytes echo{0x03};
            echo.insert(echo.end(), payload.begin(), payload.end());
            frames.push_back(std::move(echo));
        }
        return frames;
    }
    return {};
}

std::expected<GameScript, std::string> ParseGameScript(std::string_view json) {
    // The false argument turns off exceptions: bad text comes back as a discarded value, tested on
    // the next line.
    Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded()) return std::unexpected("not valid JSON");
    if (!root.is_object()) return std::unexpected("the script must be one JSON object");

    Reader reader;
    // Every key read below must also be listed here, or a script using it is refused as unknown.
    reader.OnlyKeys(root, "",
                    {"onMessage", "push", "dropAfterFrames", "dropProbability", "delayMs", "splitReplies",
                     "garbageAfterConnect", "startSequence", "gatewayReply", "keepFrames", "seed"});
    GameScript script;
    // Replaces the default echo rule as a whole; a list in the script is not added to it.
    if (root.contains("onMessage")) script.rules = ReadRules(reader, root["onMessage"]);
    if (root.contains("push")) script.push = ReadPush(reader, root["push"]);
    if (root.contains("dropAfterFrames")) {
        if (auto after = reader.Whole(root["dropAfterFrames"], "dropAfterFrames", 1, std::numeric_limits<int>::max())) {
            script.dropAfterFrames = static_cast<int>(*after);
        }
    }
    if (root.contains("dropProbability")) {
        const Json& chance = root["dropProbability"];
        // is_number() takes whole numbers as well as fractions, so 0 and 1 may be written without
        // a decimal point.
        if (chance.is_number() && chance.get<double>() >= 0.0 && chance.get<double>() <= 1.0) {
            script.dropProbability = chance.get<double>();
        } else {
            reader.Fail("dropProbability", "must be a number from 0 to 1");
        }
    }
    if (root.contains("delayMs")) {
        if (auto delay = reader.Whole(root["delayMs"], "delayMs", 0, 60'000)) {
            script.delay = std::chrono::milliseconds(*delay);
        }
    }
    if (root.contains("splitReplies")) script.split = ReadSplit(reader, root["splitReplies"]);
    if (root.contains("garbageAfterConnect")) {
        if (auto garbage = reader.Hex(root["garbageAfterConnect"], "garbageAfterConnect")) {
            script.garbageAfterConnect = std::move(*garbage);
        }
    }
    if (root.contains("startSequence")) {
        // The bound keeps the cast within 32 bits and leaves 147,483,647 numbers to count up
        // before the signed maximum.
        if (auto start = reader.Whole(root["startSequence"], "startSequence", 0, 2'000'000'000)) {
            script.startSequence = static_cast<std::int32_t>(*start);
        }
    }
    if (root.contains("gatewayReply")) {
        auto reply = reader.Hex(root["gatewayReply"], "gatewayReply");
        if (reply && reply->size() == script.gatewayReply.size()) {
            std::copy(reply->begin(), reply->end(), script.gatewayReply.begin());
        } else if (reply) {
            reader.Fail("gatewayReply", "must be exactly three bytes (six hex digits)");
        }
    }
    if (root.contains("keepFrames")) {
        if (auto keep = reader.Whole(root["keepFrames"], "keepFrames", 1, 1'000'000)) {
            script.keepFrames = static_cast<std::size_t>(*keep);
        }
    }
    if (root.contains("seed")) {
        // Whole() works in signed 64-bit numbers, so seeds stop at 9223372036854775807.
        if (auto seed = reader.Whole(root["seed"], "seed", 0, std::numeric_limits<std::int64_t>::max())) {
            script.seed = static_cast<std::uint64_t>(*seed);
        }
    }
    // The one place where a field's problem ends the parse. A new field has to be read above it,
    // or its failure would go unreported.
    if (reader.failed()) return std::unexpected(reader.problem());
    return script;
}

std::expected<GameScript, std::string> LoadGameScript(const std::filesystem::path& file) {
    auto text = ReadFileBytes(file);
    if (!text) return std::unexpected(text.error());
    // The view only borrows the file's bytes, so `text` must outlive the call; the script that
    // comes back holds its own copies.
    auto script = ParseGameScript(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!script) return std::unexpected(file.string() + ": " + script.error());
    return script;
}

}  // namespace moon::tools::game
