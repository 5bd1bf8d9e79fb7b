#pragma once
// What the monitor does with a run a tool queued (its LuaProbeRunFun): a file whose
// path, with backslashes made "/" and "//" made "/", ends in "@test.lua" (any letter
// case) is run as a chunk named "chunk" in the game's Lua environment and answered with
// "03@" and " value " for each value it returned; any other path is answered with a
// bare "03@" and not run. A failure, also a path too short to hold the ending, answers
// "00@" and the error's full text.
//
// A run may take at most `budget` Lua instructions: pushed code that loops for good is
// stopped with an error instead of freezing the game. Main thread, in the VM's own
// thread of control; the VM's own hook, if any, is restored afterwards.

#include <string>
#include <string_view>

namespace moon {

class LuaEnv;
struct Session;

[[nodiscard]] std::string NormalizedProbePath(std::string_view path);

[[nodiscard]] std::string RunPushedCode(LuaEnv& env, const Session& session, int budget);

}  // namespace moon
