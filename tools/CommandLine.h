#pragma once

#include <juce_graphics/juce_graphics.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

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

/** How to name a file from inputFile in a message: "standard input" or its full path. */
juce::String describeInput (const juce::File& file);

/** What an output holds: binary data is not written to a terminal. */
enum class OutputKind
{
    binary,
    text
};

/** The file a command writes for the argument path: "-" is standard output. The command writes a
    temporary file that the dispatcher copies to standard output once the command has succeeded;
    from the call on, what the command prints goes to standard error instead, so the output stays
    clean data. Checked at once, so a command fails before its work rather than after it: an empty
    name, binary data for a terminal, and a path that cannot be written (a folder unless
    folderAllowed, a read-only file, a missing folder ...) throw UsageError with the reason. */
juce::File outputFile (const juce::String& path, OutputKind kind = OutputKind::binary, bool folderAllowed = false);

/** Whether two outputs from outputFile would land in the same file (the same name, or links to
    one file), so that one would silently replace the other. A device or pipe may take both. */
bool sameOutputFile (const juce::File& a, const juce::File& b);

/** How to name a file from outputFile in a message: "standard output" or its full path. */
juce::String describeOutput (const juce::File& file);

/** The picture format an output name asks for: PNG for .png, no extension or "-", JPEG for .jpg
    and .jpeg; any other extension is refused rather than written in the wrong format. */
std::unique_ptr<juce::ImageFileFormat> imageFormatFor (const juce::String& path);

/** One file of a command's output and its bytes. */
struct OutputBytes
{
    juce::File file; ///< from outputFile
    const juce::MemoryBlock& bytes;
};

/** Writes a command's outputs together: each is staged first and only when all are staged are they
    put in place, so a failure leaves none of them. Throws UsageError naming the file and the reason. */
void writeOutputs (std::initializer_list<OutputBytes> outputs);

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

    /** An option that takes one value; giving it twice is refused, since only one would count. */
    std::optional<juce::String> option (const juce::String& name)
    {
        auto value = take (name);
        if (value && args.contains (name))
            throw UsageError (name.toStdString() + " is given more than once; give it once");
        return value;
    }

    /** An option that may be given several times, in the order given. */
    juce::StringArray options (const juce::String& name)
    {
        juce::StringArray values;
        while (auto value = take (name))
            values.add (*value);
        return values;
    }

    /** How often an option is still among the words. */
    int count (const juce::String& name) const
    {
        int n = 0;
        for (const auto& word : args)
            n += word == name ? 1 : 0;
        return n;
    }

    double number (const juce::String& name, double fallback, double minimum, double maximum, const juce::String& unit = {})
    {
        const auto text = option (name);
        if (! text)
            return fallback;
        return parseNumber (*text, name, minimum, maximum, unit);
    }

    int integer (const juce::String& name, int fallback, int minimum, int maximum, const juce::String& unit = {})
    {
        const auto text = option (name);
        if (! text)
            return fallback;
        return parseInteger (*text, name, minimum, maximum, unit);
    }

    /** A decimal number within [minimum, maximum]; the message names the unit when there is one. */
    static double parseNumber (const juce::String& text, const juce::String& what, double minimum, double maximum, const juce::String& unit = {})
    {
        // The whole word must be the number: "3-6" or "1..5" is a typo, not 3 or 1.
        auto digits = text.trim().toStdString();
        if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-')
            digits.erase (0, 1);
        double value = 0.0;
        const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || std::isnan (value))
            throw UsageError (what.toStdString() + ": not a number: '" + text.toStdString() + "'");
        if (! std::isfinite (value) || value < minimum || value > maximum)
            throw UsageError (what.toStdString() + ": " + text.toStdString() + " is outside " + rangeText (minimum, maximum, unit).toStdString());
        return value;
    }

    /** A whole number within [minimum, maximum]: 36.5 is refused rather than rounded. */
    static int parseInteger (const juce::String& text, const juce::String& what, int minimum, int maximum, const juce::String& unit = {})
    {
        const double value = parseNumber (text, what, minimum, maximum, unit);
        if (value != std::floor (value))
            throw UsageError (what.toStdString() + ": " + text.toStdString() + " is not a whole number");
        return static_cast<int> (value);
    }

    /** "30 .. 120 Hz" */
    static juce::String rangeText (double minimum, double maximum, const juce::String& unit = {})
    {
        auto text = juce::String (minimum) + " .. " + juce::String (maximum);
        return unit.isEmpty() ? text : text + " " + unit;
    }

    /** Takes the next word as a positional argument (call after the options are taken); throws
        naming what was expected when none is left. */
    juce::String next (const juce::String& what)
    {
        if (args.isEmpty())
            throw UsageError ("missing " + what.toStdString() + " (see --help)");
        auto word = args[0];
        args.remove (0);
        return word;
    }

    /** Everything must have been consumed: a leftover word is a typo the user should hear of. */
    void expectEmpty() const
    {
        if (! args.isEmpty())
        {
            const auto& word = args[0];
            if (word.startsWith ("-") && word.length() > 1)
                throw UsageError ("unknown option " + word.toStdString() + " (see --help)");
            throw UsageError ("unexpected argument: " + word.toStdString() + " (see --help)");
        }
    }

private:
    std::optional<juce::String> take (const juce::String& name)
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
