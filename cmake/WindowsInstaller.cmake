# The Windows installer (scripts/build-windows.sh --installer): NSIS packs the bundle as it stands
# after the build, with the names and version that the plug-in's version resource carries.
# Written to <build>/<product> <version> Setup.exe.
find_program(QS_MAKENSIS makensis)
if(NOT QS_MAKENSIS)
    message(STATUS "No makensis: the Windows installer is not built")
    unset(QS_WINDOWS_INSTALLER_PATH CACHE)
    return()
endif()

set(QS_WINDOWS_INSTALLER "${CMAKE_BINARY_DIR}/${QS_PRODUCT_NAME} ${PROJECT_VERSION} Setup.exe")
# For scripts/build-windows.sh, which names it.
set(QS_WINDOWS_INSTALLER_PATH "${QS_WINDOWS_INSTALLER}" CACHE INTERNAL "The Windows installer")
set(QS_INSTALLER_WORK "${CMAKE_BINARY_DIR}/installer")
get_filename_component(QS_BUNDLE_NAME "${QS_WINDOWS_BUNDLE}" NAME)

# Always run: the bundle's files may change without the module being linked again.
add_custom_target(QuorvelStrings81_Installer
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${QS_INSTALLER_WORK}"
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${QS_WINDOWS_BUNDLE}"
        "-DINSTALL_LIST=${QS_INSTALLER_WORK}/install-files.nsh"
        "-DUNINSTALL_LIST=${QS_INSTALLER_WORK}/uninstall-files.nsh"
        -P "${CMAKE_SOURCE_DIR}/cmake/InstallerFileLists.cmake"
    COMMAND "${QS_MAKENSIS}" -V2 -INPUTCHARSET UTF8
        "-DPRODUCT=${QS_PRODUCT_NAME}" "-DVENDOR=${QS_VENDOR}" "-DVERSION=${PROJECT_VERSION}"
        "-DBUNDLE_NAME=${QS_BUNDLE_NAME}" "-DLICENSE_FILE=${CMAKE_SOURCE_DIR}/LICENSE"
        "-DINSTALL_LIST=${QS_INSTALLER_WORK}/install-files.nsh"
        "-DUNINSTALL_LIST=${QS_INSTALLER_WORK}/uninstall-files.nsh"
        "-DOUTFILE=${QS_WINDOWS_INSTALLER}"
        "${CMAKE_SOURCE_DIR}/resources/windows/installer.nsi"
    BYPRODUCTS "${QS_WINDOWS_INSTALLER}"
    COMMENT "Writing ${QS_WINDOWS_INSTALLER}"
    VERBATIM)
add_dependencies(QuorvelStrings81_Installer QuorvelStrings81_Win64)
