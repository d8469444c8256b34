#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if defined(__linux__)
    #include <dlfcn.h>

namespace
{
/** JUCE opens libX11 at run time and closes it at shutdown. libX11 keeps tables for the life of
    the process that it never frees (its resource-manager quarks, filled when a cursor image is
    made); once the library is unloaded, the leak checker sees them as lost in an unknown module.
    Kept loaded, as in a host that links it, they stay reachable. Nothing when there is no libX11. */
[[maybe_unused]] const void* const x11KeptLoaded = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
} // namespace
#endif

// JUCE needs its runtime (message manager, fonts) for the whole run of a plug-in test binary.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    return RUN_ALL_TESTS();
}
