// The committed fuzz corpus, replayed through the fuzzers' entry functions with the normal
// compiler: every input must keep the readers' promises, and the corpus must still reach both
// acceptance and rejection.
#include "fuzz/FuzzEntries.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
/** The entries keep processors between inputs; they go before the framework's runtime does. */
class FuzzCorpus : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { td::fuzz::releaseReusedState(); }
};

using Entry = td::fuzz::Outcome (*) (const std::uint8_t*, std::size_t);

void replay (const char* folderName, Entry entry)
{
    const auto folder = juce::File (THUDSMITH_FUZZ_CORPUS).getChildFile (folderName);
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();

    int accepted = 0;
    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        const auto outcome = entry (static_cast<const std::uint8_t*> (data.getData()), data.getSize());
        EXPECT_TRUE (outcome.invariantsHeld) << file.getFileName() << ": " << (outcome.broken != nullptr ? outcome.broken : "");
        accepted += outcome.accepted ? 1 : 0;
    }
    EXPECT_GT (accepted, 0) << "the corpus no longer reaches the inner code";
    EXPECT_LT (accepted, files.size()) << "the corpus no longer exercises rejection";
}
} // namespace

TEST_F (FuzzCorpus, ContainerOpen)
{
    replay ("container_open", td::fuzz::containerOpen);
}

TEST_F (FuzzCorpus, PresetRead)
{
    replay ("preset_read", td::fuzz::presetRead);
}

TEST_F (FuzzCorpus, StateRestore)
{
    replay ("state_restore", td::fuzz::stateRestore);
}

TEST_F (FuzzCorpus, SampleLoad)
{
    replay ("sample_load", td::fuzz::sampleLoad);
}
