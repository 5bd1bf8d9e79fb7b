// Test entry point: console lines are kept off stderr unless MOON_TEST_ECHO is set,
// so a failing test's output shows the assertion, not every log line before it.
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/Console.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    moon::Console::SetEcho(std::getenv("MOON_TEST_ECHO") != nullptr);
    return RUN_ALL_TESTS();
}
