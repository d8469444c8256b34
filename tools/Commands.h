/*
 * Declares a factory function per subcommand, returning its Command by value, and allCommands,
 * whose vector main searches by name.
 */
#pragma once

#include "CommandLine.h"

#include <vector>

namespace td::cli
{
std::vector<Command> allCommands();

Command renderCommand();
Command analyzeCommand();
Command phraseCommand();
Command exportPhraseCommand();
Command presetCommand();
Command galleryCommand();
Command stateCommand();
Command snapshotCommand();
Command paramsCommand();
Command matchCommand();
} // namespace td::cli
