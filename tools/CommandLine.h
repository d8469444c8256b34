#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace td::cli
{
/** Exit statuses, as every command's --help states them. */
enum ExitStatus
{
    exitSuccess = 0,
    exitBadInput = 1,        ///< a usage error, an unreadable input, an unwritable output
    exitInternalFailure = 2, ///< anything the user could not have caused
};

/** A failure the user can act on: printed as one line, exit code 1. */
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The file a command reads for the argument path: "-" is standard input, read once into a
    temporary file (audio keeps its format's extension, so loaders that go by it still work). */
juce::File inputFile (const juce::String& path);

/** The file a command writes for the argument path: "-" is standard output. The command writes a
    temporary file that the dispatcher copies to standard output once the command has succeeded;
    from the call on, what the command prints goes to standard error instead, so the output stays
    clean data. */
juce::File outputFile (const juce::String& path);

/** How to name a file from outputFile in a message: "standard output" or its full path. */
juce::String describeOutput (const juce::File& file);

/** After a command: copies a pending standard-output file to standard output and restores what
    printing redirected; throws UsageError when standard output cannot be written. */
void finishStandardStreams (bool commandSucceeded);

/** The words after the subcommand, consumed option by option. */
class Arguments
{
public:
    explicit Arguments (juce::StringArray words)
        : args (std::move (words))
    {
    }

    bool flag (const juce::String& name)
    {
        const int i = args.indexOf (name);
        if (i < 0)
            return false;
        args.remove (i);
        return true;
    }

    std::optional<juce::String> option (const juce::String& name)
    {
        const int i = args.indexOf (name);
        if (i < 0)
            return std::nullopt;
        if (i + 1 >= args.size())
            throw UsageError ("option " + name.toStdString() + " needs a value");
        auto value = args[i + 1];
        args.removeRange (i, 2);
        return value;
    }

    juce::StringArray options (const juce::String& name)
    {
        juce::StringArray values;
        while (auto value = option (name))
            values.add (*value);
        return values;
    }

    double number (const juce::String& name, double fallback, double minimum, double maximum)
    {
        const auto text = option (name);
        if (! text)
            return fallback;
        return parseNumber (*text, name, minimum, maximum);
    }

    static double parseNumber (const juce::String& text, const juce::String& what, double minimum, double maximum)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
            throw UsageError (what.toStdString() + ": not a number: " + text.toStdString());
        const double value = trimmed.getDoubleValue();
        if (! std::isfinite (value) || value < minimum || value > maximum)
            throw UsageError (what.toStdString() + ": " + text.toStdString() + " is outside " + juce::String (minimum).toStdString() + " .. "
                              + juce::String (maximum).toStdString());
        return value;
    }

    /** Takes the next word as a positional argument (call after the options are taken); throws
        naming what was expected when none is left. */
    juce::String next (const juce::String& what)
    {
        if (args.isEmpty())
            throw UsageError ("missing " + what.toStdString());
        auto word = args[0];
        args.remove (0);
        return word;
    }

    /** Everything must have been consumed: a leftover word is a typo the user should hear of. */
    void expectEmpty() const
    {
        if (! args.isEmpty())
            throw UsageError ("unexpected argument: " + args[0].toStdString());
    }

private:
    juce::StringArray args;
};

struct Command
{
    const char* name;
    const char* summary;
    const char* usage;
    std::function<int (Arguments&)> run;
};
} // namespace td::cli
