# What `cmake --install` puts where, and the Debian package that CPack makes of it.
#
#   bin/quorvel-strings-81                       the standalone application
#   bin/quorvel-strings                          the command-line tool
#   lib/vst3/Quorvel Strings 81.vst3             the VST3 bundle
#   lib/lv2/Quorvel Strings 81.lv2               the LV2 bundle
#   share/applications/<id>.desktop              the application's desktop entry
#   share/icons/hicolor/scalable/apps/<id>.svg   its icon
#   share/man/man1/quorvel-strings{,-81}.1.gz    the manual pages
#   share/doc/quorvel-strings-81/                copyright (every licence in full) and changelog
#
# A per-user install, `cmake --install build --prefix ~/.local`, puts the two bundles into ~/.vst3
# and ~/.lv2 instead (see cmake/InstallPlugins.cmake). The installed programs are named without
# spaces; the bundles keep the product name, which hosts show and which the VST3 module inside must
# match. Only the tool is installed on Windows and macOS, whose plug-in and application folders
# follow other conventions that are not described here.

include(GNUInstallDirs)

set(QS_PACKAGE_NAME quorvel-strings-81)
set(QS_APP_ID com.osterlynn.quorvelstrings81)
# Debian names the documentation folder after the package, not after the CMake project.
set(QS_INSTALL_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/${QS_PACKAGE_NAME}")
set(QS_PACKAGE_MAINTAINER "Osterlynn <packages@osterlynn.invalid>" CACHE STRING
    "Maintainer field of the Debian package, \"Name <address>\"")

if(TARGET quorvel-strings)
    install(TARGETS quorvel-strings RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tool)
endif()

# When the install strips (cmake --install --strip, CPack), the installed programs also lose the
# compiler's notes, as Debian's own packages do; install(TARGETS) strips symbols only.
function(qs_install_strip_notes relative_path component)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP AND NOT [[${CMAKE_STRIP}]] STREQUAL \"\")
    execute_process(COMMAND [[${CMAKE_STRIP}]] --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${relative_path}\" COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
endfunction()
if(TARGET quorvel-strings AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    qs_install_strip_notes("${CMAKE_INSTALL_BINDIR}/quorvel-strings" tool)
endif()

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

find_program(QS_GZIP gzip REQUIRED)
set(QS_GENERATED "${CMAKE_BINARY_DIR}/install-files")
file(MAKE_DIRECTORY "${QS_GENERATED}")

# Bundles and application. install(TARGETS) strips only what it installs itself, so the renamed
# application and the bundles' modules are stripped by the install scripts when the install asks
# for it (cmake --install --strip, and CPack).
get_target_property(QS_VST3_ARTEFACT QuorvelStrings81_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(QS_LV2_ARTEFACT QuorvelStrings81_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(CODE "set(QS_VST3_BUNDLE [[${QS_VST3_ARTEFACT}]])
set(QS_LV2_BUNDLE [[${QS_LV2_ARTEFACT}]])
set(QS_STRIP [[${CMAKE_STRIP}]])" COMPONENT plugins)
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/InstallPlugins.cmake" COMPONENT plugins)

install(PROGRAMS "$<TARGET_FILE:QuorvelStrings81_Standalone>"
    DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME quorvel-strings-81 COMPONENT application)
qs_install_strip_notes("${CMAKE_INSTALL_BINDIR}/quorvel-strings-81" application)

# The desktop entry names the installed application by its full path, which only the install knows.
install(CODE "set(QS_DESKTOP_TEMPLATE [[${PROJECT_SOURCE_DIR}/resources/linux/${QS_APP_ID}.desktop.in]])
set(QS_DESKTOP_STAGING [[${QS_GENERATED}/desktop]])
set(QS_APPLICATION [[${CMAKE_INSTALL_BINDIR}/quorvel-strings-81]])
set(QS_DESKTOP_DIR [[${CMAKE_INSTALL_DATADIR}/applications]])" COMPONENT application)
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/InstallDesktopEntry.cmake" COMPONENT application)
install(FILES "${PROJECT_SOURCE_DIR}/resources/linux/${QS_APP_ID}.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT application)

# Manual pages, compressed as Debian keeps them, without a time stamp so that builds compare equal.
set(QS_MANUAL_PAGES "${QS_GENERATED}/quorvel-strings-81.1.gz")
add_custom_command(OUTPUT "${QS_GENERATED}/quorvel-strings-81.1.gz"
    COMMAND "${QS_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/resources/linux/quorvel-strings-81.1"
        > "${QS_GENERATED}/quorvel-strings-81.1.gz"
    DEPENDS "${PROJECT_SOURCE_DIR}/resources/linux/quorvel-strings-81.1"
    VERBATIM)
install(FILES "${QS_GENERATED}/quorvel-strings-81.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT application)

# The tool's page is written from what the built tool prints, so it needs a tool that runs here.
if(TARGET quorvel-strings AND NOT CMAKE_CROSSCOMPILING)
    add_custom_command(OUTPUT "${QS_GENERATED}/quorvel-strings.1" "${QS_GENERATED}/quorvel-strings.1.gz"
        COMMAND bash "${PROJECT_SOURCE_DIR}/tools/manual-page.sh" "$<TARGET_FILE:quorvel-strings>"
            "${PROJECT_SOURCE_DIR}/tools/quorvel-strings.1.in" "${QS_GENERATED}/quorvel-strings.1"
        COMMAND "${QS_GZIP}" -9nc "${QS_GENERATED}/quorvel-strings.1" > "${QS_GENERATED}/quorvel-strings.1.gz"
        DEPENDS quorvel-strings "${PROJECT_SOURCE_DIR}/tools/manual-page.sh"
            "${PROJECT_SOURCE_DIR}/tools/quorvel-strings.1.in"
        VERBATIM)
    list(APPEND QS_MANUAL_PAGES "${QS_GENERATED}/quorvel-strings.1.gz")
    install(FILES "${QS_GENERATED}/quorvel-strings.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tool)
endif()

# The copyright file holds every licence that covers the binaries in full: the instrument's, the
# fonts compiled into it, and the framework's notices for itself and the code it carries.
set(QS_JUCE_NOTICES "${QS_JUCE_DIR}/debian/copyright")
if(NOT EXISTS "${QS_JUCE_NOTICES}")
    set(QS_JUCE_NOTICES "${QS_JUCE_DIR}/LICENSE.md")
endif()
set(QS_COPYRIGHT_PARTS
    "${PROJECT_SOURCE_DIR}/resources/linux/copyright.in"
    "${PROJECT_SOURCE_DIR}/LICENSE"
    "${PROJECT_SOURCE_DIR}/resources/OFL-Michroma.txt"
    "${PROJECT_SOURCE_DIR}/resources/OFL-FjallaOne.txt"
    "${QS_JUCE_NOTICES}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QS_COPYRIGHT_PARTS})
file(READ "${PROJECT_SOURCE_DIR}/resources/linux/copyright.in" QS_COPYRIGHT)
string(REPLACE "@VERSION@" "${PROJECT_VERSION}" QS_COPYRIGHT "${QS_COPYRIGHT}")
foreach(part IN ITEMS
        "AGPL-3.0-only, the instrument's licence|${PROJECT_SOURCE_DIR}/LICENSE"
        "Michroma Regular|${PROJECT_SOURCE_DIR}/resources/OFL-Michroma.txt"
        "Fjalla One Regular|${PROJECT_SOURCE_DIR}/resources/OFL-FjallaOne.txt"
        "The JUCE framework and the code it carries|${QS_JUCE_NOTICES}")
    string(REPLACE "|" ";" part "${part}")
    list(GET part 0 title)
    list(GET part 1 path)
    file(READ "${path}" text)
    string(APPEND QS_COPYRIGHT "\n\n==== ${title}\n\n${text}")
endforeach()
# Written through a copy that only replaces the file when its text changed, so a new configure
# does not make the install look changed.
file(WRITE "${QS_GENERATED}/copyright.new" "${QS_COPYRIGHT}")
configure_file("${QS_GENERATED}/copyright.new" "${QS_GENERATED}/copyright" COPYONLY)
install(FILES "${QS_GENERATED}/copyright" DESTINATION "${QS_INSTALL_DOC_DIR}" COMPONENT documentation)

# Debian wants a changelog in every package; its one entry is this release, dated by the last
# commit (or SOURCE_DATE_EPOCH), so that the same sources give the same package.
find_package(Git QUIET)
if(GIT_FOUND AND "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE QS_COMMIT_TIME
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(QS_COMMIT_TIME MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${QS_COMMIT_TIME}")
    string(TIMESTAMP QS_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    unset(ENV{SOURCE_DATE_EPOCH})
else()
    string(TIMESTAMP QS_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
file(WRITE "${QS_GENERATED}/changelog.new"
"${QS_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Quorvel Strings 81 ${PROJECT_VERSION}: VST3 and LV2 plug-ins, standalone application and
    command-line tool.

 -- ${QS_PACKAGE_MAINTAINER}  ${QS_RELEASE_DATE}
")
configure_file("${QS_GENERATED}/changelog.new" "${QS_GENERATED}/changelog" COPYONLY)
add_custom_command(OUTPUT "${QS_GENERATED}/changelog.gz"
    COMMAND "${QS_GZIP}" -9nc "${QS_GENERATED}/changelog" > "${QS_GENERATED}/changelog.gz"
    DEPENDS "${QS_GENERATED}/changelog"
    VERBATIM)
install(FILES "${QS_GENERATED}/changelog.gz" DESTINATION "${QS_INSTALL_DOC_DIR}" COMPONENT documentation)

add_custom_target(qs_install_files ALL DEPENDS ${QS_MANUAL_PAGES} "${QS_GENERATED}/changelog.gz")

# ---- The Debian package: `cpack -G DEB` in the build folder writes
# quorvel-strings-81_<version>_<architecture>.deb there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${QS_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Osterlynn)
# Staged through DESTDIR, so that the install scripts see the prefix of the installed system (the
# desktop entry names /usr/bin/quorvel-strings-81, not a path in the staging folder).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries that the four binaries link and writes the Depends field.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens these at run time instead of linking them, so dpkg-shlibdeps cannot see them:
# the X11 libraries for every window of the panel, JACK for the application's JACK output.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"polyphonic string machine: VST3 and LV2 plug-ins, application and tool
Quorvel Strings 81 plays an ensemble of string and brass registers (contrabass,
cello, viola, violin, trumpet, horn) from MIDI. Twelve divide-down oscillators
feed twenty-four voices; the mix runs through a resonant ladder low-pass, a
three-tap stereo ensemble, a stereo phaser and a saturating output stage. It
has seventeen automatable parameters and fifty factory programs.

This package holds the VST3 and LV2 plug-ins, the standalone application
quorvel-strings-81, which plays through JACK or ALSA, and the command-line tool
quorvel-strings, which renders MIDI files to WAV without a host.")
# lintian's warnings that the package keeps, each with its reason; the package test fails on any
# error, on any warning not listed here and on a listed one that no longer occurs. There are none:
# lintian reports only informational tags, kept for these reasons:
#  - hardening-no-fortify-functions, hardening-no-bindnow: the build uses the compiler's and the
#    framework's flags, not Debian's hardening flags, which would change the code of every target;
#  - spelling-error-in-binary ("mor", "nam"): language codes in the table of language tags of the
#    framework's text shaper (HarfBuzz), not words.
set(QS_LINTIAN_ACCEPTED_WARNINGS)

include(CPack)
