/*
 * Prints the parameter table as aligned columns or, with --tsv, as tab-separated ones. runParams
 * has describe turn each table entry into a Row of finished text, puts a heading row in front,
 * measures the first six columns over all rows and then prints them. The choices come last and are
 * not measured, since nothing has to line up after them.
 */
#include "Commands.h"

#include "params/ParameterTable.h"

#include <iostream>

namespace td::cli
{
namespace
{
// A string_view need not end in a zero byte, so its length is passed along with the pointer.
juce::String text (std::string_view s)
{
    return juce::String (s.data(), s.size());
}

juce::String kindName (params::Kind kind)
{
    switch (kind)
    {
        case params::Kind::floatValue:
            return "float";
        case params::Kind::intValue:
            return "int";
        case params::Kind::boolValue:
            return "switch";
        case params::Kind::choice:
            return "choice";
    }
    // Reached only by a value outside the cases above. As the switch has no default, a compiler
    // that checks enum switches can point out a kind added later.
    return {};
}

juce::String number (float value)
{
    return juce::String (value);
}

struct Row
{
    juce::String id, name, kind, range, defaultValue, unit, choices;
};

Row describe (params::Handle parameter)
{
    const auto& spec = parameter.spec();
    // The range and default cells start empty because their form depends on the kind; choices
    // stays empty for everything but a choice.
    Row row { text (spec.id), text (spec.name), kindName (spec.kind), {}, {}, text (spec.label), {} };
    switch (spec.kind)
    {
        case params::Kind::boolValue:
            row.range = "off, on";
            row.defaultValue = spec.defaultValue > 0.5f ? "on" : "off";
            break;
        case params::Kind::choice:
            // Choice indexes count from 0, so four choices give "0 .. 3". The default is stored as
            // a float holding such an index and is shown by its name.
            row.range = "0 .. " + juce::String (params::choiceCount (parameter) - 1);
            row.defaultValue = text (params::choiceName (parameter, static_cast<int> (spec.defaultValue)));
            for (int i = 0; i < params::choiceCount (parameter); ++i)
                row.choices << (i > 0 ? ", " : "") << text (params::choiceName (parameter, i));
            break;
        case params::Kind::floatValue:
        case params::Kind::intValue:
            row.range = number (spec.minimum) + " .. " + number (spec.maximum);
            row.defaultValue = number (spec.defaultValue);
            break;
    }
    return row;
}

int runParams (Arguments& args)
{
    const bool tabs = args.flag ("--tsv");
    args.expectEmpty();

    std::vector<Row> rows { { "id", "name", "kind", "range", "default", "unit", "choices" } };
    for (std::size_t i = 0; i < params::table.size(); ++i)
        rows.push_back (describe (params::Handle::at (i)));

    // The heading row is measured too, so a column is at least as wide as its title.
    std::array<int, 6> widths {};
    for (const auto& row : rows)
    {
        const juce::String* cells[] = { &row.id, &row.name, &row.kind, &row.range, &row.defaultValue, &row.unit };
        for (std::size_t c = 0; c < widths.size(); ++c)
            widths[c] = std::max (widths[c], cells[c]->length());
    }
    for (const auto& row : rows)
    {
        const juce::String* cells[] = { &row.id, &row.name, &row.kind, &row.range, &row.defaultValue, &row.unit };
        juce::String line;
        // Cells are padded to the widest one plus a gap of two: if the longest id has 12
        // characters, the column takes 14. With --tsv each cell is followed by one tab instead.
        for (std::size_t c = 0; c < widths.size(); ++c)
            line << (tabs ? *cells[c] + "\t" : cells[c]->paddedRight (' ', widths[c] + 2));
        line << row.choices;
        // trimEnd removes the blanks or tabs after the last filled cell, so a row without choices
        // ends at its unit or earlier.
        std::cout << line.trimEnd() << "\n";
    }
    return 0;
}
} // namespace

Command paramsCommand()
{
    return { "params", "list every parameter --set takes: id, name, kind, range, default, unit, choices",
             "[--tsv]\n\n"
             "Values are in the parameter's own unit. A choice takes its name (any case) or its index,\n"
             "a switch on or off. --tsv separates the columns by tabs, for scripts.",
             runParams };
}
} // namespace td::cli
