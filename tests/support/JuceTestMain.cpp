#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE needs its runtime (message manager, fonts) for the whole run of a plug-in test binary.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    return RUN_ALL_TESTS();
}
