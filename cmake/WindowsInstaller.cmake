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

# Always run: the bundle's files may change without the module being linked again.
add_custom_target(QuorvelStrings81_Installer
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=${QS_WINDOWS_BUNDLE}" "-DPRODUCT=${QS_PRODUCT_NAME}"
        "-DVENDOR=${QS_VENDOR}" "-DVERSION=${PROJECT_VERSION}" "-DOUTFILE=${QS_WINDOWS_INSTALLER}"
        "-DWORK=${CMAKE_BINARY_DIR}/installer" "-DMAKENSIS=${QS_MAKENSIS}"
        -P "${CMAKE_SOURCE_DIR}/cmake/MakeWindowsInstaller.cmake"
    BYPRODUCTS "${QS_WINDOWS_INSTALLER}"
    COMMENT "Writing ${QS_WINDOWS_INSTALLER}"
    VERBATIM)
add_dependencies(QuorvelStrings81_Installer QuorvelStrings81_Win64)
