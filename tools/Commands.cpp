#include "Commands.h"

namespace td::cli
{
std::vector<Command> allCommands()
{
    return { renderCommand() };
}
} // namespace td::cli
