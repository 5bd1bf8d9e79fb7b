#pragma once
// Reads the settings packed with the application into the launcher's holders: the
// packed version.txt, gameDefine.txt, ConstDefine.txt, filelist.txt and Priority.txt,
// then the language choice. A file the package lacks counts as empty text, so every
// key keeps its default.

#include <string>

#include "engine/Package.h"

namespace moon::app {

void ReadPackedSettings(const Package& package);

// What was read, one "name: value" line each, for the terminal.
[[nodiscard]] std::string DescribeSettings();

}  // namespace moon::app
