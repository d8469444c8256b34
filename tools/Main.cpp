#include "CommandLine.h"
#include "Commands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
void printHelp (const std::vector<td::cli::Command>& commands)
{
    std::cout << "thudsmith " << JucePlugin_VersionString << " - the THUDSMITH kick instrument from the command line\n\n"
              << "usage: thudsmith <command> [options]\n       thudsmith --help | --version\n\ncommands:\n";
    for (const auto& command : commands)
        std::cout << "  " << juce::String (command.name).paddedRight (' ', 16) << command.summary << "\n";
    std::cout << "\n'thudsmith <command> --help' shows a command's options.\n";
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto commands = td::cli::allCommands();

    juce::StringArray words;
    for (int i = 1; i < argc; ++i)
        words.add (juce::String::fromUTF8 (argv[i]));

    if (words.isEmpty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help")
    {
        printHelp (commands);
        return words.isEmpty() ? 1 : 0;
    }
    if (words[0] == "--version")
    {
        std::cout << "thudsmith " << JucePlugin_VersionString << "\n";
        return 0;
    }

    for (const auto& command : commands)
    {
        if (words[0] != command.name)
            continue;
        words.remove (0);
        if (words.contains ("--help"))
        {
            std::cout << "usage: thudsmith " << command.name << " " << command.usage << "\n";
            return 0;
        }
        try
        {
            td::cli::Arguments arguments (words);
            return command.run (arguments);
        }
        catch (const std::exception& e)
        {
            std::cerr << "thudsmith " << command.name << ": " << e.what() << "\n";
            return 1;
        }
    }

    std::cerr << "thudsmith: unknown command '" << words[0] << "' (see thudsmith --help)\n";
    return 1;
}
