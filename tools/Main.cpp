/*
 * Turns the command line into one command run and an exit status. main converts the arguments,
 * answers the help and version words itself, looks the first word up in the list from allCommands
 * and hands the remaining words to runCommand, which maps exceptions to exit statuses. The help
 * printers share the two text constants, so the general help and a command's own help say the same
 * about streams and statuses.
 */
#include "CommandLine.h"
#include "Commands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <sstream>

namespace
{
constexpr const char* exitStatusText = "exit status: 0 success, 1 bad input (usage, an unreadable input, an unwritable output),\n"
                                       "             2 internal failure\n";
constexpr const char* streamsText = "A FILE given as '-' is read from standard input; -o - (or an output option given '-')\n"
                                    "writes the file to standard output and the command's messages to standard error.\n";

void printHelp (std::ostream& out, const std::vector<td::cli::Command>& commands)
{
    out << "thudsmith " << JucePlugin_VersionString << " - the THUDSMITH kick instrument from the command line\n\n"
        << "usage: thudsmith <command> [options]\n       thudsmith <command> --help\n       thudsmith --help | --help-all | --version\n\ncommands:\n";
    // Pads names to 16 columns so that the summaries line up: export-phrase has 13 characters and
    // gets three blanks. A longer name is not cut but pushes its summary to the right.
    for (const auto& command : commands)
        out << "  " << juce::String (command.name).paddedRight (' ', 16) << command.summary << "\n";
    out << "\n" << streamsText << "\n" << exitStatusText;
}

/** The usage lines, then what the command does, then its details (the usage text after its
    first blank line), then what every command shares. */
void printCommandHelp (const td::cli::Command& command, std::ostream& out = std::cout, bool withSharedText = true)
{
    const juce::String usage (command.usage);
    // A usage text without a blank line ends up whole in lines, and details stays empty, because
    // fromFirstOccurrenceOf returns nothing when the separator is missing.
    const auto lines = usage.upToFirstOccurrenceOf ("\n\n", false, false);
    const auto details = usage.fromFirstOccurrenceOf ("\n\n", false, false);
    out << "usage: thudsmith " << command.name << " " << lines << "\n\n" << command.summary << "\n";
    if (details.isNotEmpty())
        out << "\n" << details << "\n";
    if (withSharedText)
        out << "\n" << streamsText << "\n" << exitStatusText;
}

/** The overview and then every command's help, one after the other: the manual page is made
    from it (help2man), so that it says all that --help says. */
void printAllHelp (const std::vector<td::cli::Command>& commands)
{
    printHelp (std::cout, commands);
    for (const auto& command : commands)
    {
        // The help is collected in a string first so that it can be indented line by line; empty
        // lines get no indent and so no trailing blanks. The shared text is switched off because
        // printHelp has already printed it once.
        std::ostringstream help;
        printCommandHelp (command, help, false);
        std::cout << "\n" << command.name << " command:\n";
        for (const auto& line : juce::StringArray::fromLines (juce::String (help.str()).trimEnd()))
            std::cout << (line.isEmpty() ? "" : "  ") << line << "\n";
    }
}

// The result points into the vector, so it is valid only while that vector lives unchanged; null
// means that no command has the name. Upper and lower case count as different.
const td::cli::Command* findCommand (const std::vector<td::cli::Command>& commands, const juce::String& name)
{
    for (const auto& command : commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

int runCommand (const td::cli::Command& command, juce::StringArray words)
{
    // Every failure ends as one line on standard error and its exit status; an output going to
    // standard output is copied there only when the command succeeded.
    try
    {
        td::cli::Arguments arguments (std::move (words));
        const int status = command.run (arguments);
        // A command can also fail by returning a status instead of throwing, so success is read
        // from the status and not from having got this far.
        td::cli::finishStandardStreams (status == td::cli::exitSuccess);
        return status;
    }
    catch (const td::cli::UsageError& e)
    {
        // Handlers are tried in order, so a UsageError is picked out here as bad input before the
        // general handler could count it as an internal failure.
        td::cli::finishStandardStreams (false);
        std::cerr << "thudsmith " << command.name << ": " << e.what() << "\n";
        return td::cli::exitBadInput;
    }
    catch (const std::exception& e)
    {
        td::cli::finishStandardStreams (false);
        std::cerr << "thudsmith " << command.name << ": internal failure: " << e.what() << "\n";
        return td::cli::exitInternalFailure;
    }
    catch (...)
    {
        td::cli::finishStandardStreams (false);
        std::cerr << "thudsmith " << command.name << ": internal failure\n";
        return td::cli::exitInternalFailure;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    // Keeps JUCE's message manager and GUI singletons alive until main returns. It is declared
    // first so that it is destroyed last.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto commands = td::cli::allCommands();

    juce::StringArray words;
    // argv[0] is the program's own name and is skipped. Reading the words as UTF-8 keeps file
    // names with non-ASCII characters intact.
    for (int i = 1; i < argc; ++i)
        words.add (juce::String::fromUTF8 (argv[i]));

    // A call without arguments counts as bad input, so the help goes to standard error and a
    // script sees a failure.
    if (words.isEmpty())
    {
        printHelp (std::cerr, commands);
        return td::cli::exitBadInput;
    }
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help")
    {
        // "help NAME" prints the same as "NAME --help"; words after the name are ignored.
        if (words.size() > 1)
        {
            if (const auto* command = findCommand (commands, words[1]))
            {
                printCommandHelp (*command);
                return td::cli::exitSuccess;
            }
            std::cerr << "thudsmith: unknown command '" << words[1] << "' (see thudsmith --help)\n";
            return td::cli::exitBadInput;
        }
        printHelp (std::cout, commands);
        return td::cli::exitSuccess;
    }
    if (words[0] == "--help-all")
    {
        printAllHelp (commands);
        return td::cli::exitSuccess;
    }
    if (words[0] == "--version")
    {
        std::cout << "thudsmith " << JucePlugin_VersionString << "\n";
        return td::cli::exitSuccess;
    }

    const auto* command = findCommand (commands, words[0]);
    if (command == nullptr)
    {
        std::cerr << "thudsmith: unknown command '" << words[0] << "' (see thudsmith --help)\n";
        return td::cli::exitBadInput;
    }
    // The command's name is dropped so that Arguments holds only what follows it. A help word
    // anywhere in the rest wins over running the command, even where an option's value would
    // stand.
    words.remove (0);
    if (words.contains ("--help") || words.contains ("-h"))
    {
        printCommandHelp (*command);
        return td::cli::exitSuccess;
    }
    return runCommand (*command, std::move (words));
}
