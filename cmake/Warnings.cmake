# Strict warnings for our own sources only; JUCE's code is compiled with its own flags.
option(THUDSMITH_WERROR "Treat warnings in THUDSMITH's own sources as errors" ON)

set(THUDSMITH_WARNING_FLAGS
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wno-unused-parameter)
if(THUDSMITH_WERROR)
    list(APPEND THUDSMITH_WARNING_FLAGS -Werror)
endif()

add_library(thudsmith_warnings INTERFACE)
if(NOT MSVC)
    target_compile_options(thudsmith_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:${THUDSMITH_WARNING_FLAGS}>)
endif()

# For targets whose sources mix ours with JUCE's module sources (the plug-in's shared code).
function(thudsmith_strict_sources)
    if(NOT MSVC)
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${THUDSMITH_WARNING_FLAGS}")
    endif()
endfunction()
