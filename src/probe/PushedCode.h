#pragma once
// What the monitor does with a run a tool queued (its LuaProbeRunFun): a file whose
// path, with backslashes made "/" and "//" made "/", ends in "@test.lua" (any letter
// case) is run as a chunk named "chunk" in the game's Lua environment and answered with
// "03@" and " value " for each value it returned; any other path is answered with a
// bare "03@" and not run. A failure, also a path too short to hold the ending, answers
// "00@" and the error's full text.
//
// A run may take at most `limits.instructions` Lua instructions and let the VM grow by
// at most `limits.memoryBytes`: pushed code that loops or allocates for good is stopped
// with "00@" instead of freezing the game or taking its memory. The limits hold
// whatever the code does with the error that stops it: once one is spent, every further
// instruction of the run raises it again, and message handlers given to xpcall are
// passed by. Main thread, in the VM's own thread of control; the VM's own hook, if
// any, and its xpcall are restored afterwards.

#include <cstddef>
#include <string>
#include <string_view>

namespace moon {

class LuaEnv;
struct Session;

struct RunLimits {
    int instructions = 0;
    std::size_t memoryBytes = 0;
};

[[nodiscard]] std::string NormalizedProbePath(std::string_view path);

[[nodiscard]] std::string RunPushedCode(LuaEnv& env, const Session& session, const RunLimits& limits);

}  // namespace moon
