#include "Commands.h"

namespace td::cli
{
std::vector<Command> allCommands()
{
    return { renderCommand(), analyzeCommand(), presetCommand(), phraseCommand(), exportPhraseCommand(), galleryCommand(), stateCommand(), snapshotCommand() };
}
} // namespace td::cli
