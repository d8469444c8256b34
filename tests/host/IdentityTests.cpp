// The identities hosts save in every session: the VST3 class IDs and the LV2 URI. Changing one
// orphans every saved project, so they are written down here and in the README's identities table,
// and the built bundles must carry exactly these.
#include "host/HostSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace
{
using namespace td::test::host;

struct Vst3Class
{
    const char* category; ///< as moduleinfo.json names it
    const char* readmeName;
    const char* classId;
};

// From the maker code BrOk and the plug-in code ThSm; never to change after release.
const Vst3Class vst3Classes[] = {
    { "Audio Module Class", "VST3 processor class ID", "ABCDEF019182FAEB42724F6B5468536D" },
    { "Component Controller Class", "VST3 controller class ID", "ABCDEF011234ABCD42724F6B5468536D" },
};

/** The LV2 URI a build with this maker site must carry: <site without trailing slashes>/plugins/thudsmith. */
juce::String lv2UriFor (juce::String makerSite)
{
    while (makerSite.endsWithChar ('/'))
        makerSite = makerSite.dropLastCharacters (1);
    return makerSite + "/plugins/thudsmith";
}

constexpr const char* defaultMakerSite = "https://www.brightoak.example/";

/** The README's identities table: first cell (without backticks) -> second cell (without backticks). */
std::map<juce::String, juce::String> readmeIdentities()
{
    std::map<juce::String, juce::String> rows;
    const auto readme = juce::File (THUDSMITH_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();
    const auto start = readme.indexOf ("## Identities");
    if (start < 0)
        return rows;
    auto section = readme.substring (start + 1);
    section = section.upToFirstOccurrenceOf ("\n## ", false, false);
    for (const auto& line : juce::StringArray::fromLines (section))
    {
        if (! line.startsWith ("|") || line.startsWith ("|-") || line.startsWith ("| ---"))
            continue;
        juce::StringArray cells;
        cells.addTokens (line, "|", "");
        cells.trim();
        cells.removeEmptyStrings();
        if (cells.size() >= 2)
            rows[cells[0].removeCharacters ("`")] = cells[1].removeCharacters ("`");
    }
    return rows;
}

juce::var moduleInfo()
{
    const auto file = vst3Bundle().getChildFile ("Contents/Resources/moduleinfo.json");
    // The VST3 SDK writes JSON5-style trailing commas, which strict JSON readers refuse.
    const auto text = std::regex_replace (file.loadFileAsString().toStdString(), std::regex (R"(,(\s*[}\]]))"), "$1");
    return juce::JSON::parse (juce::String (text));
}
} // namespace

TEST (Identities, Vst3BundleCarriesTheFixedClassIds)
{
    const auto json = moduleInfo();
    const auto* classes = json["Classes"].getArray();
    ASSERT_NE (classes, nullptr) << "no moduleinfo.json in " << vst3Bundle().getFullPathName();
    for (const auto& expected : vst3Classes)
    {
        SCOPED_TRACE (expected.category);
        juce::StringArray ids;
        for (const auto& entry : *classes)
            if (entry["Category"].toString() == expected.category)
                ids.add (entry["CID"].toString().toUpperCase());
        EXPECT_EQ (ids.joinIntoString (","), expected.classId);
    }
}

TEST (Identities, Lv2BundleCarriesTheUriOfTheMakerSite)
{
    const auto uri = lv2UriFor (THUDSMITH_MAKER_SITE);
    EXPECT_EQ (juce::String (THUDSMITH_LV2_URI), uri) << "the build derives the URI from THUDSMITH_MAKER_SITE";

    const auto bundle = lv2Bundle();
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    ASSERT_TRUE (manifest.isNotEmpty()) << "no manifest.ttl in " << bundle.getFullPathName();
    EXPECT_TRUE (manifest.contains ("<" + uri + ">")) << manifest.substring (0, 600);

    // Every Turtle file of the bundle names the plug-in, its UI and its state by that URI and by no
    // other site.
    const auto ttlFiles = bundle.findChildFiles (juce::File::findFiles, false, "*.ttl");
    EXPECT_GE (ttlFiles.size(), 2);
    const std::regex plugInUris (R"(<(https?://[^>]*/plugins/[^>:]*)[^>]*>)");
    for (const auto& file : ttlFiles)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto text = file.loadFileAsString().toStdString();
        for (std::sregex_iterator it (text.begin(), text.end(), plugInUris), end; it != end; ++it)
            EXPECT_EQ (juce::String ((*it)[1].str()), uri);
    }
}

TEST (Identities, ReadmeTableListsTheseIdentities)
{
    const auto rows = readmeIdentities();
    ASSERT_FALSE (rows.empty()) << "no identities table under '## Identities' in README.md";
    for (const auto& expected : vst3Classes)
    {
        SCOPED_TRACE (expected.readmeName);
        ASSERT_EQ (rows.count (expected.readmeName), 1u);
        EXPECT_EQ (rows.at (expected.readmeName), expected.classId);
    }
    ASSERT_EQ (rows.count ("LV2 URI"), 1u);
    EXPECT_TRUE (rows.at ("LV2 URI").startsWith (lv2UriFor (defaultMakerSite))) << rows.at ("LV2 URI");
    EXPECT_TRUE (rows.at ("LV2 URI").contains ("<THUDSMITH_MAKER_SITE>plugins/thudsmith")) << rows.at ("LV2 URI");
}
