# Fails when a C++ source differs from what .clang-format makes of it, and names the files. Run by
# ctest (test "format"):
#   cmake -DSOURCE_ROOT=<checkout> -DCLANG_FORMAT=<clang-format> -P cmake/CheckFormat.cmake
# Fix with: clang-format -i <files> (the reference renders under tests/engine/reference are data).

if(NOT SOURCE_ROOT OR NOT CLANG_FORMAT)
    message(FATAL_ERROR "SOURCE_ROOT and CLANG_FORMAT must be set")
endif()

set(globs "")
foreach(folder source tools tests benchmarks)
    list(APPEND globs "${SOURCE_ROOT}/${folder}/*.h" "${SOURCE_ROOT}/${folder}/*.cpp")
endforeach()
file(GLOB_RECURSE files ${globs})
list(FILTER files EXCLUDE REGEX "/tests/engine/reference/")

set(unformatted "")
foreach(file IN LISTS files)
    execute_process(COMMAND "${CLANG_FORMAT}" --style=file --dry-run --Werror "${file}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT result EQUAL 0)
        file(RELATIVE_PATH shown "${SOURCE_ROOT}" "${file}")
        list(APPEND unformatted "${shown}")
    endif()
endforeach()

list(LENGTH files checked)
if(unformatted)
    list(JOIN unformatted "\n  " listed)
    message(FATAL_ERROR "not formatted as .clang-format says (clang-format -i them):\n  ${listed}")
endif()
message(STATUS "${checked} files formatted as .clang-format says")
