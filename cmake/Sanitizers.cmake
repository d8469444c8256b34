# THUDSMITH_SANITIZE (the "asan" preset): AddressSanitizer and UndefinedBehaviorSanitizer on every
# target this build compiles, JUCE's modules included, so a fault that our code provokes inside the
# framework is caught as well. Any undefined behaviour ends the test run instead of scrolling past.
# A float converted to an integer it does not fit (NaN included) is undefined behaviour too, but
# GCC's "undefined" group leaves that check out; audio code is where it happens, so it is added.
option(THUDSMITH_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(THUDSMITH_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "THUDSMITH_SANITIZE needs GCC or Clang")
    endif()
    set(THUDSMITH_SANITIZER_FLAGS
        -fsanitize=address,undefined,float-cast-overflow
        -fno-sanitize-recover=undefined,float-cast-overflow
        -fno-omit-frame-pointer)
    add_compile_options(${THUDSMITH_SANITIZER_FLAGS})
    add_link_options(${THUDSMITH_SANITIZER_FLAGS})
endif()

# THUDSMITH_SANITIZE_THREAD (the "tsan" preset): ThreadSanitizer on everything this build compiles,
# for the races between the message thread and the audio thread. It cannot be combined with the
# address sanitizer, so it has a build folder of its own.
option(THUDSMITH_SANITIZE_THREAD "Build everything with ThreadSanitizer" OFF)

if(THUDSMITH_SANITIZE_THREAD)
    if(MSVC OR THUDSMITH_SANITIZE)
        message(FATAL_ERROR "THUDSMITH_SANITIZE_THREAD needs GCC or Clang and excludes THUDSMITH_SANITIZE")
    endif()
    # ThreadSanitizer does not model fences; GCC says so for each one, and the capture copy has one.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
    add_link_options(-fsanitize=thread)
endif()
