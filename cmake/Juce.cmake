# JUCE 8 comes from Debian's source package, unpacked by scripts/setup.sh into .cache/juce.
# Point JUCE_DIR at any other JUCE 8 tree (for example on Windows).
set(JUCE_DIR "${CMAKE_SOURCE_DIR}/.cache/juce" CACHE PATH "Root of a JUCE 8 source tree")

if(NOT EXISTS "${JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at ${JUCE_DIR}: run scripts/setup.sh or set -DJUCE_DIR=...")
endif()

add_subdirectory("${JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# JUCE's own settings, in one place, shared by the plug-in and everything that links it.
add_library(thudsmith_juce_config INTERFACE)
target_compile_definitions(thudsmith_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
