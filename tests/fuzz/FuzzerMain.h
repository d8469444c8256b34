#pragma once

#include "FuzzEntries.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

/** What every libFuzzer harness shares: the framework's runtime and a private user-config folder,
    so that fuzzing never touches the user's own presets. */
inline void startFuzzerRuntime()
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("thudsmith-fuzz-config");
    folder.createDirectory();
    setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    // Never destroyed: the framework registers its shutdown list lazily (first timer), so as a
    // static this runtime would be torn down after that list at exit and free it a second time.
    static const auto* runtime = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (runtime);
}

#define THUDSMITH_FUZZER(entry)                                                          \
    extern "C" int LLVMFuzzerInitialize (int*, char***)                                  \
    {                                                                                    \
        startFuzzerRuntime();                                                            \
        return 0;                                                                        \
    }                                                                                    \
    extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)   \
    {                                                                                    \
        if (const auto outcome = td::fuzz::entry (data, size); ! outcome.invariantsHeld) \
        {                                                                                \
            std::fprintf (stderr, "broken promise: %s\n", outcome.broken);               \
            __builtin_trap();                                                            \
        }                                                                                \
        return 0;                                                                        \
    }
