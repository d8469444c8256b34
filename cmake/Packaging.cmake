# The Debian package: `cpack` (or scripts/package.sh) turns the install rules below into
# thudsmith_<version>_amd64.deb. Only the component "thudsmith" is packaged, so nothing that JUCE
# or a test library might install slips in.
include(GNUInstallDirs)

set(thudsmithPackageComponent thudsmith)
set(thudsmithDocDir "${CMAKE_INSTALL_DATAROOTDIR}/doc/thudsmith")

# Plug-in bundles go where Linux hosts look for system-wide plug-ins.
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Thudsmith_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/vst3 COMPONENT ${thudsmithPackageComponent} USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Thudsmith_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/lv2 COMPONENT ${thudsmithPackageComponent} USE_SOURCE_PERMISSIONS)
install(TARGETS Thudsmith_Standalone thudsmith_cli
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${thudsmithPackageComponent})

install(FILES "${CMAKE_SOURCE_DIR}/resources/package/thudsmith.desktop"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT ${thudsmithPackageComponent})
install(FILES "${CMAKE_SOURCE_DIR}/resources/package/thudsmith.svg"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps COMPONENT ${thudsmithPackageComponent})
install(FILES "${CMAKE_SOURCE_DIR}/resources/package/copyright"
        DESTINATION ${thudsmithDocDir} COMPONENT ${thudsmithPackageComponent})

# Manual pages for both commands, made from their --help and --version by help2man, so they say
# what the programs say.
find_program(THUDSMITH_HELP2MAN help2man)
if(NOT THUDSMITH_HELP2MAN)
    message(FATAL_ERROR "The package needs help2man (scripts/setup.sh installs it)")
endif()
set(thudsmithManPages "")
foreach(command IN ITEMS thudsmith_cli Thudsmith_Standalone)
    if(command STREQUAL thudsmith_cli)
        set(page thudsmith)
        set(summary "render, inspect and convert for the THUDSMITH kick-drum instrument")
        set(helpOption --help-all) # the overview and every command's help
    else()
        set(page thudsmith-app)
        set(summary "the THUDSMITH kick-drum instrument as a desktop application")
        set(helpOption --help)
    endif()
    set(manPage "${CMAKE_BINARY_DIR}/package/${page}.1.gz")
    add_custom_command(OUTPUT "${manPage}"
        COMMAND sh -c "env -u DISPLAY \"$1\" --no-info --name=\"$2\" --help-option=\"$5\" \"$3\" | gzip -9 -n > \"$4\"" help2man
                "${THUDSMITH_HELP2MAN}" "${summary}" "$<TARGET_FILE:${command}>" "${manPage}" "${helpOption}"
        DEPENDS ${command}
        VERBATIM)
    list(APPEND thudsmithManPages "${manPage}")
endforeach()
add_custom_target(thudsmith_man_pages ALL DEPENDS ${thudsmithManPages})
install(FILES ${thudsmithManPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${thudsmithPackageComponent})

# The user manual, beside the copyright.
install(FILES "${CMAKE_SOURCE_DIR}/docs/MANUAL.md" DESTINATION ${thudsmithDocDir} COMPONENT ${thudsmithPackageComponent})

# Debian wants a changelog with every package; compressed with a fixed time stamp so the package
# is the same on every build.
set(CPACK_PACKAGE_CONTACT "Brightoak Audio <${THUDSMITH_MAKER_MAIL}>") # at the maker's site, like the LV2 URI
configure_file("${CMAKE_SOURCE_DIR}/resources/package/changelog.in" "${CMAKE_BINARY_DIR}/package/changelog" @ONLY)
set(thudsmithChangelog "${CMAKE_BINARY_DIR}/package/changelog.gz")
add_custom_command(OUTPUT "${thudsmithChangelog}"
    COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" gzip "${CMAKE_BINARY_DIR}/package/changelog" "${thudsmithChangelog}"
    DEPENDS "${CMAKE_BINARY_DIR}/package/changelog"
    VERBATIM)
add_custom_target(thudsmith_package_files ALL DEPENDS "${thudsmithChangelog}")
install(FILES "${thudsmithChangelog}" DESTINATION ${thudsmithDocDir} COMPONENT ${thudsmithPackageComponent})

# The bundles' shared objects are copied as files, so CPack's stripping misses them; strip them
# in the staging tree (the build tree keeps its symbols for profiling).
install(CODE "set(thudsmithStrip \"${CMAKE_STRIP}\")" COMPONENT ${thudsmithPackageComponent})
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE thudsmithBundleObjects
            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/vst3/*.so"
            "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/lv2/*.so")
        foreach(object IN LISTS thudsmithBundleObjects)
            execute_process(COMMAND "${thudsmithStrip}" --strip-unneeded --remove-section=.comment --remove-section=.note "${object}"
                            RESULT_VARIABLE stripResult)
            if(NOT stripResult EQUAL 0)
                message(FATAL_ERROR "could not strip ${object}")
            endif()
        endforeach()
    endif()
]] COMPONENT ${thudsmithPackageComponent})


set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME thudsmith)
set(CPACK_PACKAGE_VENDOR "Brightoak Audio")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "kick-drum instrument (VST3, LV2 and standalone)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${thudsmithPackageComponent};/")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_THREADS 0)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${THUDSMITH_MAKER_SITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens these X libraries by name at run time (dlopen), so dpkg-shlibdeps cannot see
# them; without them a minimal desktop gets an app and editors that cannot open a window. CPack
# adds what shlibdeps finds to this list.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1, libxss1")
# JACK is loaded at run time too, and only used when a JACK server is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The long description (CPack puts the summary above it and indents every line); an empty line
# must be " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "THUDSMITH synthesises a three-layer kick drum (a pitched body that falls
from a punch interval to the tuned note, a sub layer and a beater click),
grafts the head of an audio sample onto it, rings the front head and varies
every hit repeatably from its musical position. Twelve keys play generated
kick phrases in time with the host.
.
This package holds the VST3 and LV2 plug-ins, the standalone application
and the thudsmith command-line tool, which renders through the same
processor.")

include(CPack)
