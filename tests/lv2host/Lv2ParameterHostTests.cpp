// The built LV2 bundle's parameters as LV2 hosts meet them: the description they read (types,
// ranges, units, choices), the answer to a patch:Get that jalv and Qtractor send at start-up, and
// the values the plug-in tells the host on its own (those it starts with, those a restored state
// brings). What the plug-in holds is read from its saved state, so the patch messages are held
// against the values the instrument really has.
#include "Lv2Instrument.h"

#include "params/ParameterTable.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <regex>

namespace
{
using td::lv2host::Lv2Instrument;
using td::lv2host::ParameterDescription;
using td::lv2host::PatchMessage;
using td::lv2host::PropertyValue;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

const std::string atomNs = "http://lv2plug.in/ns/ext/atom#";
const std::string unitsNs = "http://lv2plug.in/ns/extensions/units#";

std::unique_ptr<Lv2Instrument> load()
{
    std::string error;
    auto plugin = Lv2Instrument::load (THUDSMITH_LV2_BUNDLE, sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

void run (Lv2Instrument& plugin)
{
    std::vector<float> left (blockSize), right (blockSize);
    plugin.run (blockSize, left.data(), right.data());
}

/** The parameter ID a property URI ends in. */
std::string idOf (const std::string& uri)
{
    return uri.substr (uri.find_last_of (':') + 1);
}

/** The plug-in's parameter values by ID, as its saved state holds them (plain values). */
std::map<std::string, double> valuesInState (Lv2Instrument& plugin)
{
    std::map<std::string, double> values;
    const auto turtle = plugin.saveState();
    std::smatch match;
    if (! std::regex_search (turtle, match, std::regex (R"re(StateString>\s+"([^"]+)")re")))
    {
        ADD_FAILURE() << "no plug-in state string in\n" << turtle.substr (0, 800);
        return values;
    }
    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String (match[1].str()));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    if (xml == nullptr)
    {
        ADD_FAILURE() << "the state's XML does not parse";
        return values;
    }
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id").toStdString()] = param->getDoubleAttribute ("value");
    return values;
}

std::map<std::string, ParameterDescription> describedById (const Lv2Instrument& plugin)
{
    std::map<std::string, ParameterDescription> byId;
    for (auto& d : plugin.parameters())
        byId[idOf (d.uri)] = d;
    return byId;
}

std::string expectedRange (td::params::Kind kind)
{
    switch (kind)
    {
        case td::params::Kind::boolValue:
            return atomNs + "Bool";
        case td::params::Kind::intValue:
        case td::params::Kind::choice:
            return atomNs + "Int";
        case td::params::Kind::floatValue:
            break;
    }
    return atomNs + "Float";
}

/** Every value in the messages, by parameter ID; a later value replaces an earlier one. */
std::map<std::string, PropertyValue> valuesIn (const std::vector<PatchMessage>& messages)
{
    std::map<std::string, PropertyValue> values;
    for (const auto& message : messages)
        for (const auto& value : message.values)
            values[idOf (value.property)] = value;
    return values;
}

/** Empty when the messages hold exactly the parameters' values the state holds, each in the type
    the description declares; else the first few differences. */
std::string differencesFromState (const std::map<std::string, PropertyValue>& sent, const std::map<std::string, double>& state,
                                  const std::map<std::string, ParameterDescription>& described)
{
    std::string differences;
    int count = 0;
    const auto note = [&] (const std::string& text)
    {
        if (++count <= 8)
            differences += text + "; ";
    };
    if (sent.size() != td::params::count)
        note (std::to_string (sent.size()) + " values for " + std::to_string (td::params::count) + " parameters");
    for (const auto& spec : td::params::table)
    {
        const std::string id (spec.id);
        const auto value = sent.find (id);
        if (value == sent.end())
        {
            note (id + " not sent");
            continue;
        }
        if (value->second.type != described.at (id).range)
            note (id + " sent as " + value->second.type);
        const double expected = state.count (id) != 0 ? state.at (id) : -1.0e9;
        if (std::abs (value->second.value - expected) > 1.0e-4 * std::max (1.0, std::abs (expected)))
            note (id + " = " + std::to_string (value->second.value) + ", the state holds " + std::to_string (expected));
    }
    return differences;
}
} // namespace

TEST (Lv2Description, DeclaresEveryParameterWithItsTypeRangeUnitAndChoices)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto described = describedById (*plugin);
    EXPECT_EQ (described.size(), td::params::count);

    // A table of the labels the parameters carry and the LV2 units they mean.
    const std::map<std::string_view, std::string> units {
        { "%", "pc" },       { "dB", "db" },  { "Hz", "hz" },    { "ms", "ms" }, { "st", "semitone12TET" },
        { "deg", "degree" }, { "x", "coef" }, { "bars", "bar" },
    };

    for (const auto& spec : td::params::table)
    {
        const std::string id (spec.id);
        SCOPED_TRACE (id);
        const auto found = described.find (id);
        ASSERT_NE (found, described.end());
        const auto& d = found->second;
        EXPECT_EQ (d.label, std::string (spec.name));
        EXPECT_EQ (d.range, expectedRange (spec.kind));
        EXPECT_EQ (d.minimum, std::optional<double> (spec.minimum));
        EXPECT_EQ (d.maximum, std::optional<double> (spec.maximum));
        ASSERT_TRUE (d.defaultValue.has_value());
        EXPECT_NEAR (*d.defaultValue, spec.defaultValue, 1.0e-4);

        if (spec.label.empty())
            EXPECT_EQ (d.unit, "");
        else
        {
            ASSERT_EQ (units.count (spec.label), 1u) << "a label with no unit in this test's table: " << spec.label;
            EXPECT_EQ (d.unit, unitsNs + units.at (spec.label));
        }

        std::vector<std::pair<std::string, double>> choices;
        if (spec.kind == td::params::Kind::choice)
        {
            const auto names = juce::StringArray::fromTokens (juce::String (std::string (spec.choices)), "|", "");
            for (int i = 0; i < names.size(); ++i)
                choices.emplace_back (names[i].toStdString(), i);
        }
        EXPECT_EQ (d.scalePoints, choices);
    }
}

TEST (Lv2PatchGet, AGetWithoutPropertyIsAnsweredWithAPutOfEveryCurrentValue)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto described = describedById (*plugin);
    run (*plugin);

    // The user moves three controls of the host, one of each type.
    plugin->addPatchSet (0, described.at ("flux"), 80.0);
    plugin->addPatchSet (0, described.at ("phrase_zone"), 2.0);
    plugin->addPatchSet (0, described.at ("sample_reverse"), 1.0);
    run (*plugin);
    EXPECT_TRUE (valuesIn (plugin->patchMessages()).empty()) << "the host's own changes are not sent back";

    plugin->addPatchGet (0);
    run (*plugin);
    const auto messages = plugin->patchMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].kind, PatchMessage::put);
    const auto sent = valuesIn (messages);
    EXPECT_EQ (differencesFromState (sent, valuesInState (*plugin), described), "");
    EXPECT_EQ (sent.at ("flux").value, 80.0);
    EXPECT_EQ (sent.at ("phrase_zone").value, 2.0);
    EXPECT_EQ (sent.at ("sample_reverse").value, 1.0);

    // Answered once: the next block sends nothing.
    run (*plugin);
    EXPECT_TRUE (plugin->patchMessages().empty());
}

TEST (Lv2PatchGet, AGetOfOnePropertyIsAnsweredWithASetOfIt)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto described = describedById (*plugin);
    run (*plugin);

    for (const char* id : { "beater_decay", "timing_mode", "kick_key_snap" })
    {
        SCOPED_TRACE (id);
        plugin->addPatchGet (0, described.at (id).uri);
        run (*plugin);
        const auto messages = plugin->patchMessages();
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages[0].kind, PatchMessage::set);
        ASSERT_EQ (messages[0].values.size(), 1u);
        const auto& value = messages[0].values[0];
        EXPECT_EQ (value.property, described.at (id).uri);
        EXPECT_EQ (value.type, described.at (id).range);
        EXPECT_NEAR (value.value, valuesInState (*plugin).at (id), 1.0e-4);
    }
}

TEST (Lv2PatchValues, ARestoredStateTellsTheHostEveryValueItBrings)
{
    const auto first = load();
    ASSERT_NE (first, nullptr);
    const auto described = describedById (*first);
    run (*first);
    EXPECT_TRUE (first->patchMessages().empty()) << "nothing changed, nothing to tell";

    // Another instance restores a state with other values than its own: the host hears them all.
    first->addPatchSet (0, described.at ("beater_decay"), 17.0);
    first->addPatchSet (0, described.at ("wear_span"), 64.0);
    first->addPatchSet (0, described.at ("sample_align"), 0.0);
    run (*first);
    const auto saved = first->saveState();
    ASSERT_FALSE (saved.empty());

    const auto second = load();
    ASSERT_NE (second, nullptr);
    run (*second);
    ASSERT_TRUE (second->restoreState (saved));
    run (*second);
    const auto restored = valuesIn (second->patchMessages());
    EXPECT_EQ (differencesFromState (restored, valuesInState (*first), described), "");
    EXPECT_EQ (restored.at ("beater_decay").value, 17.0);
    EXPECT_EQ (restored.at ("wear_span").value, 64.0);
    EXPECT_EQ (restored.at ("sample_align").value, 0.0);
    run (*second);
    EXPECT_TRUE (second->patchMessages().empty()) << "told once, not every block";
}
