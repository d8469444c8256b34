#pragma once

#include "CommandLine.h"

#include <vector>

namespace td::cli
{
std::vector<Command> allCommands();

Command renderCommand();
} // namespace td::cli
