// sdk-sim: the native SDK simulator's command line.
//
//   sdk-sim validate PROFILE   checks a profile; exit 0, or 1 with the first bad field
//   sdk-sim serve PROFILE      answers the external bridge's JSON lines on stdin/stdout
//                              from the profile, until stdin ends
//
// A bad command line exits 2.
//
// The game runs the same simulator in-process (NativeBridgeOptions::simulatorProfile),
// or runs "sdk-sim serve" behind its external bridge (NativeBridgeOptions::helperCommand)
// to exercise the line protocol described at the head of NativeBridgeExternal.cpp.
//
// Profile format: one JSON object; every key is optional and unknown keys are refused.
//
//   {
//     "className": "com.example.sdk.Entry",   the only native class that exists; without
//                                             it every class name loads
//     "apis": {                               the SDK's API names, compared exactly
//       "checkUpdate": {
//         "supported": true,                  isSupport's answer (default true); a name
//                                             absent from "apis" is not supported and
//                                             invoke answers none
//         "return": "text",                   invoke's immediate answer: a text, or an
//                                             object or array given as its JSON text;
//                                             absent or null: none
//         "callbacks": [                      messages sent after an invoke whose
//           {                                 parameters carry "_id_", in this order, to
//             "code": 1,                      the method and object of the last
//             "msg": "ok",                    setCallbackDefault; each carries "_id_",
//             "data": {"k": "v"},             "_api_" and the keys given here. "data" is
//             "_keep_": true,                 an object or a text, "_keep_" a bool or a
//             "delay": 2                      text, "delay" the frames (0 to 100000)
//           }                                 between the next frame and the delivery
//         ],
//         "messages": [                       texts the native side sends on its own
//           {                                 after every invoke of the API, callback id
//             "object": "UpdateWork",         or not: to `method` of the scene object
//             "method": "AndroidBackLua",     `object`, `delay` frames (0 to 100000)
//             "text": "hello",                after the next frame
//             "delay": 1
//           }
//         ]
//       }
//     },
//     "platformInfo": {...},                  invoke("getPlatformInfo") answers this
//     "deviceInfo": {...},                    object's JSON text; an API given here
//                                             cannot be listed in "apis" as well
//     "activityMethods": ["CallAndroidFunc"]  the activity's methods; without the key
//                                             every activity call succeeds
//   }
//
// Every call the game makes is kept in the bridge's call log (NativeBridge::calls()).
#include <expected>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/CommandLine.h"
#include "engine/Console.h"
#include "engine/NativeSimulator.h"

namespace {

using Json = nlohmann::json;

int Fail(std::string_view message) {
    std::cerr << "sdk-sim: " << message << "\n";
    return 1;
}

std::expected<moon::NativeSimulator, std::string> Load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    auto simulator = moon::NativeSimulator::FromProfile(text.str());
    if (!simulator) return std::unexpected(path + ": " + simulator.error());
    return simulator;
}

std::vector<std::string> Args(const Json& request) {
    std::vector<std::string> args;
    if (!request.contains("args") || !request["args"].is_array()) return args;
    for (const Json& arg : request["args"]) args.push_back(arg.is_string() ? arg.get<std::string>() : arg.dump());
    return args;
}

std::string Text(const Json& request, const char* key) {
    return request.contains(key) && request[key].is_string() ? request[key].get<std::string>() : std::string();
}

void Write(const Json& line) {
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n" << std::flush;
}

Json ValueOf(const moon::NativeValue& value) {
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    if (auto* flag = std::get_if<bool>(&value)) return *flag;
    return nullptr;
}

int Serve(moon::NativeSimulator& simulator) {
    std::string line;
    while (std::getline(std::cin, line)) {
        Json request = Json::parse(line, nullptr, false);
        if (!request.is_object() || !request.contains("id") || !request["id"].is_number_integer()) {
            moon::Console::Write(moon::ConsoleKind::Warning, "sdk-sim: not a request line: " + line.substr(0, 200));
            continue;
        }
        Json answer = {{"re", request["id"]}};
        std::string call = Text(request, "call");
        std::vector<moon::NativeMessage> messages;
        if (call == "hasClass") {
            answer["value"] = simulator.HasClass(Text(request, "class"));
        } else if (call == "static") {
            moon::NativeAnswer result = simulator.CallStatic(
                {moon::NativeCallKind::Static, Text(request, "class"), Text(request, "method"), Args(request)});
            if (result.value) {
                answer["value"] = ValueOf(*result.value);
            } else {
                answer["error"] = result.value.error();
            }
            messages = std::move(result.messages);
        } else if (call == "activity") {
            auto result =
                simulator.CallActivity({moon::NativeCallKind::Activity, {}, Text(request, "method"), Args(request)});
            if (result) {
                answer["value"] = nullptr;
            } else {
                answer["error"] = result.error();
            }
        } else {
            answer["error"] = "unknown call " + call;
        }
        // The messages a call causes go before its answer, so the game has queued them by
        // the time the call returns, as with the in-process simulator.
        for (const moon::NativeMessage& message : messages) {
            Write({{"message",
                    {{"object", message.objectName},
                     {"method", message.method},
                     {"text", message.text},
                     {"delay", message.delayFrames}}}});
        }
        Write(answer);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    moon::CommandLine line("sdk-sim", "The native SDK simulator: checks a profile, or answers the bridge's external "
                                      "mode from one.");
    CLI::App& app = line.app();
    app.require_subcommand(1);
    std::string profile;
    CLI::App* validate = app.add_subcommand("validate", "checks PROFILE; exit 0, or 1 with the first bad field");
    CLI::App* serve = app.add_subcommand("serve", "answers the external bridge's JSON lines on stdin and stdout\n"
                                                  "from PROFILE, until stdin ends");
    for (CLI::App* command : {validate, serve}) {
        command->add_option("PROFILE", profile, "the simulator profile (JSON)")->required();
    }
    if (auto exit = line.Parse(argc, argv)) return *exit;
    auto simulator = Load(profile);
    if (!simulator) return Fail(simulator.error());
    if (validate->parsed()) {
        std::cout << profile << ": ok\n";
        return 0;
    }
    return Serve(*simulator);
}
