#pragma once
// A log line held for the first tool to connect: its prefix ("10@", "11@", "12@") and
// its text with the delimiter.

#include <string>

namespace moon {

struct LogCache {
    std::string type;
    std::string log;
};

}  // namespace moon
