/*
 * Turns a JSON profile into a table of prepared answers and answers native calls from it.
 * FromProfile checks the whole profile through the Read functions, which throw at the first bad
 * field, and turns that into an error text. Afterwards only the callback target changes:
 * setCallbackDefault stores it, and it has to come before an invoke whose callbacks should arrive.
 * CallStatic sends nothing itself but returns the messages beside the value, leaving the queueing
 * to its caller.
 */
#include "engine/NativeSimulator.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Console.h"

namespace moon {
namespace {

using Json = nlohmann::ordered_json;

// Longer than any demo needs, short enough that a typo cannot hold a message forever.
constexpr int MAX_DELAY_FRAMES = 100000;

// Thrown by Require and caught in FromProfile, so the nested readers can return plain values
// instead of passing errors up.
struct ProfileError {
    std::string text;
};

// The path leads the text, as in "apis.login.callbacks[0].code: not an integer".
void Require(bool condition, const std::string& path, std::string_view what) {
    if (!condition) throw ProfileError{path + ": " + std::string(what)};
}

// Refuses misspelt keys, which would otherwise be ignored: a "dealy" would quietly leave the delay
// at 0. Callers check first that the value is an object.
void RequireKnownKeys(const Json& object, const std::string& path, std::initializer_list<std::string_view> known) {
    for (const auto& [key, value] : object.items()) {
        Require(std::find(known.begin(), known.end(), key) != known.end(), path + "." + key, "unknown key");
    }
}

// An entry's "delay": frames from 0 to MAX_DELAY_FRAMES, 0 when absent.
int ReadDelay(const Json& entry, const std::string& path) {
    if (!entry.contains("delay")) return 0;
    const Json& d = entry["delay"];
    // The type is tested before the number is read, and the range is tested on 64 bits before
    // narrowing. Tested as a 32-bit int, 4294967296 could pass as 0. A float such as 2.0 is
    // refused as well.
    Require(d.is_number_integer() && d.get<std::int64_t>() >= 0 && d.get<std::int64_t>() <= MAX_DELAY_FRAMES,
            path + ".delay", "not a frame count from 0 to 100000");
    return d.get<int>();
}

// Copies just the keys that are present, so a key the profile leaves out is also missing from the
// message. The delay is kept apart from the message's text: {"code":0,"delay":3} gives the fields
// {"code":0} and 3 delay frames.
NativeSimulator::Callback ReadCallback(const Json& entry, const std::string& path) {
    Require(entry.is_object(), path, "not an object");
    RequireKnownKeys(entry, path, {"code", "msg", "data", "_keep_", "delay"});
    Json fields = Json::object();
    if (entry.contains("code")) {
        Require(entry["code"].is_number_integer(), path + ".code", "not an integer");
        fields["code"] = entry["code"];
    }
    if (entry.contains("msg")) {
        Require(entry["msg"].is_string(), path + ".msg", "not a text");
        fields["msg"] = entry["msg"];
    }
    if (entry.contains("data")) {
        Require(entry["data"].is_object() || entry["data"].is_string(), path + ".data", "neither an object nor a text");
        fields["data"] = entry["data"];
    }
    if (entry.contains("_keep_")) {
        Require(entry["_keep_"].is_boolean() || entry["_keep_"].is_string(), path + "._keep_",
                "neither a bool nor a text");
        fields["_keep_"] = entry["_keep_"];
    }
    return {fields.dump(), ReadDelay(entry, path)};
}

// A message the native side sends on its own after the call: a text for a method of a
// named scene object.
NativeMessage ReadMessage(const Json& entry, const std::string& path) {
    Require(entry.is_object(), path, "not an object");
    RequireKnownKeys(entry, path, {"object", "method", "text", "delay"});
    NativeMessage message;
    const std::pair<const char*, std::string*> fields[] = {
        {"object", &message.objectName}, {"method", &message.method}, {"text", &message.text}};
    // All three texts are required, though an empty one passes; only the delay may be left out.
    for (auto [key, field] : fields) {
        Require(entry.contains(key) && entry[key].is_string(), path + "." + key, "not a text");
        *field = entry[key].get<std::string>();
    }
    message.delayFrames = ReadDelay(entry, path);
    return message;
}

// Every key is optional: an empty entry {} describes a supported API that returns nothing and
// sends nothing.
NativeSimulator::Api ReadApi(const Json& entry, const std::string& path) {
    Require(entry.is_object(), path, "not an object");
    RequireKnownKeys(entry, path, {"supported", "return", "callbacks", "messages"});
    NativeSimulator::Api api;
    if (entry.contains("supported")) {
        Require(entry["supported"].is_boolean(), path + ".supported", "not a bool");
        api.supported = entry["supported"].get<bool>();
    }
    if (entry.contains("return")) {
        const Json& r = entry["return"];
        Require(r.is_string() || r.is_object() || r.is_array() || r.is_null(), path + ".return",
                "not a text, an object, an array or null");
        // A text is returned as it stands, without JSON quotes, while an object or array is
        // returned as its JSON text. Null, like a missing key, leaves returnText unset, and invoke
        // then answers with the empty NativeValue.
        if (r.is_string()) {
            api.returnText = r.get<std::string>();
        } else if (!r.is_null()) {
            api.returnText = r.dump();
        }
    }
    if (entry.contains("callbacks")) {
        Require(entry["callbacks"].is_array(), path + ".callbacks", "not an array");
        for (std::size_t i = 0; i < entry["callbacks"].size(); ++i) {
            api.callbacks.push_back(
                ReadCallback(entry["callbacks"][i], path + ".callbacks[" + std::to_string(i) + "]"));
        }
    }
    if (entry.contains("messages")) {
        Require(entry["messages"].is_array(), path + ".messages", "not an array");
        for (std::size_t i = 0; i < entry["messages"].size(); ++i) {
            api.messages.push_back(ReadMessage(entry["messages"][i], path + ".messages[" + std::to_string(i) + "]"));
        }
    }
    return api;
}

// The callback id of invoke's parameter text; none without one.
std::optional<std::string> CallbackId(std::string_view paramJson) {
    // Parsing without exceptions gives a discarded value for malformed text. That is not an
    // object, so bad parameters count as having no callback id.
    Json param = Json::parse(paramJson, nullptr, false);
    if (!param.is_object() || !param.contains("_id_")) return std::nullopt;
    const Json& id = param["_id_"];
    if (id.is_string()) return id.get<std::string>();
    if (id.is_null()) return std::nullopt;
    // Other kinds of id are carried as their JSON text, so the number 7 comes back in the message
    // as the text "7".
    return id.dump();
}

}  // namespace

std::expected<NativeSimulator, std::string> NativeSimulator::FromProfile(std::string_view profileJson) {
    Json profile = Json::parse(profileJson, nullptr, false);
    if (profile.is_discarded()) return std::unexpected("the profile is not JSON");
    NativeSimulator simulator;
    try {
        Require(profile.is_object(), "profile", "not an object");
        RequireKnownKeys(profile, "profile", {"className", "apis", "platformInfo", "deviceInfo", "activityMethods"});
        // Without a className the simulator answers for every class name, see HasClass.
        if (profile.contains("className")) {
            Require(profile["className"].is_string(), "className", "not a text");
            simulator.m_className = profile["className"].get<std::string>();
        }
        if (profile.contains("apis")) {
            Require(profile["apis"].is_object(), "apis", "not an object");
            for (const auto& [name, entry] : profile["apis"].items()) {
                Require(!name.empty(), "apis", "an API without a name");
                simulator.m_apis.emplace(name, ReadApi(entry, "apis." + name));
            }
        }
        // Each of these keys is a short form for an API that returns the object's JSON text and
        // has no callbacks or messages.
        for (std::string_view infoKey : {"platformInfo", "deviceInfo"}) {
            std::string key(infoKey);
            if (!profile.contains(key)) continue;
            Require(profile[key].is_object(), key, "not an object");
            std::string api = key == "platformInfo" ? "getPlatformInfo" : "getDeviceInfo";
            // This has to run after apis is read. On a clash emplace would keep the entry from
            // apis and silently drop this one, so a profile giving both is refused.
            Require(!simulator.m_apis.contains(api), key, "answers " + api + ", which apis lists as well");
            simulator.m_apis.emplace(api, Api{.supported = true, .returnText = profile[key].dump()});
        }
        if (profile.contains("activityMethods")) {
            const Json& methods = profile["activityMethods"];
            Require(methods.is_array(), "activityMethods", "not an array");
            std::vector<std::string> names;
            for (const Json& m : methods) {
                Require(m.is_string(), "activityMethods", "holds something that is not a text");
                names.push_back(m.get<std::string>());
            }
            // Set even when the list is empty: an empty list refuses every activity method, while
            // a missing one accepts them all.
            simulator.m_activityMethods = std::move(names);
        }
    } catch (const ProfileError& error) {
        return std::unexpected(error.text);
    } catch (const nlohmann::json::exception& error) {
        // Exceptions from the JSON library become an error text too, so callers need only look at
        // the returned expected.
        return std::unexpected(std::string("profile: ") + error.what());
    }
    return simulator;
}

bool NativeSimulator::HasClass(std::string_view className) const { return !m_className || *m_className == className; }

NativeAnswer NativeSimulator::CallStatic(const NativeCall& call) {
    if (!HasClass(call.className)) return {std::unexpected("no native class " + call.className), {}};
    const auto& args = call.args;
    if (call.method == "isSupport" && args.size() == 1) {
        // An API the profile doesn't list is answered with false, not with an error.
        auto api = m_apis.find(args[0]);
        return {NativeValue(api != m_apis.end() && api->second.supported), {}};
    }
    if (call.method == "setCallbackDefault" && args.size() == 2) {
        // The method comes first and the object second. A later call replaces the target for all
        // following invokes.
        m_callbackMethod = args[0];
        m_callbackObject = args[1];
        return {NativeValue(true), {}};
    }
    // A known method with the wrong number of arguments ends here too, for example isSupport with
    // two.
    if (call.method != "invoke" || args.size() != 2) {
        return {std::unexpected("the native class has no static method " + call.method + " with " +
                                std::to_string(args.size()) + " arguments"),
                {}};
    }
    auto api = m_apis.find(args[0]);
    // Invoking an unlisted API succeeds with an empty value and no messages; only a wrong class,
    // method or argument count is an error.
    if (api == m_apis.end()) return {NativeValue(), {}};
    // The API's own messages are copied, since the table must serve the next invoke as well. They
    // stand ahead of any callbacks in the list.
    NativeAnswer answer{api->second.returnText ? NativeValue(*api->second.returnText) : NativeValue(),
                        api->second.messages};
    std::optional<std::string> id = CallbackId(args[1]);
    if (!id || api->second.callbacks.empty()) return answer;
    // Only the callbacks are lost without a target; the return value and the API's own messages
    // still go out.
    if (m_callbackObject.empty()) {
        Console::Write(ConsoleKind::Warning,
                       "sdk-sim: no callback target was set; the answers to " + args[0] + " are dropped");
        return answer;
    }
    for (const Callback& callback : api->second.callbacks) {
        Json message = Json::object();
        message["_id_"] = *id;
        message["_api_"] = args[0];
        Json fields = Json::parse(callback.fields);
        // ReadCallback admits only code, msg, data and _keep_, so these keys cannot overwrite the
        // two set above. With id "7", API "login" and the fields {"code":0}, the text is
        // {"_id_":"7","_api_":"login","code":0}.
        for (const auto& [key, value] : fields.items()) message[key] = value;
        answer.messages.push_back({m_callbackObject, m_callbackMethod, message.dump(), callback.delayFrames});
    }
    return answer;
}

std::expected<void, std::string> NativeSimulator::CallActivity(const NativeCall& call) const {
    // Without a list in the profile any method succeeds. The arguments are not looked at.
    if (m_activityMethods &&
        std::find(m_activityMethods->begin(), m_activityMethods->end(), call.method) == m_activityMethods->end()) {
        return std::unexpected("the activity has no method " + call.method);
    }
    return {};
}

}  // namespace moon
