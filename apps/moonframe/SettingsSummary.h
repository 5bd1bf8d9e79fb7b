#pragma once
// The launcher's settings as a run ended with them, one "name: value" line each, for
// the terminal.

#include <string>

namespace moon::app {

[[nodiscard]] std::string DescribeSettings();

}  // namespace moon::app
