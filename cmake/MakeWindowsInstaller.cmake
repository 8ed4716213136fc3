# Writes the Windows installer with NSIS (resources/windows/installer.nsi) for a bundle as it stands:
#   cmake -DBUNDLE=FOLDER -DPRODUCT=NAME -DVENDOR=NAME -DVERSION=X.Y.Z -DOUTFILE=FILE.exe -DWORK=FOLDER
#         [-DMAKENSIS=PATH] -P MakeWindowsInstaller.cmake
# First it lists the bundle's files into WORK, so that the uninstaller removes exactly what the
# installer put there, whatever the bundle holds:
#   install-files.nsh    each folder (parents first) with the files directly in it, and the total size;
#   uninstall-files.nsh  each file (DeleteBundleFiles), then each folder from the deepest up
#                        (RemoveBundleFolders). A folder is removed only when empty, so one that still
#                        holds a file of the user's stays, with that file.
foreach(required BUNDLE PRODUCT VENDOR VERSION OUTFILE WORK)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "MakeWindowsInstaller: ${required} is not set")
    endif()
endforeach()
if(NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "MakeWindowsInstaller: there is no bundle at ${BUNDLE}")
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${BUNDLE}" "${BUNDLE}/*")
set(files "")
set(folders "")
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${BUNDLE}/${entry}" AND NOT IS_SYMLINK "${BUNDLE}/${entry}")
        list(APPEND folders "${entry}")
    else()
        list(APPEND files "${entry}")
    endif()
endforeach()
foreach(f IN LISTS files)
    if(f MATCHES "[<>:\"\\|?*]")
        message(FATAL_ERROR "MakeWindowsInstaller: Windows cannot hold the bundle's file ${f}")
    endif()
    string(FIND "${BUNDLE}/${f}" "\${" definition)
    if(NOT definition EQUAL -1)
        message(FATAL_ERROR "MakeWindowsInstaller: NSIS cannot take a path with \"\${\" in it: ${BUNDLE}/${f}")
    endif()
endforeach()
if(files STREQUAL "")
    message(FATAL_ERROR "MakeWindowsInstaller: the bundle at ${BUNDLE} holds no files")
endif()
list(SORT files)
list(SORT folders)

# A path on the target reads "$" as the start of a variable, so "$$" stands for it, and uses
# backslashes. A source path is read as it stands when the installer is made, but for "${", which
# starts a definition and is refused above.
function(target_path out relative)
    string(REPLACE "$" "$$" text "${relative}")
    string(REPLACE "/" "\\" text "${text}")
    if(text STREQUAL "")
        set(${out} "$INSTDIR" PARENT_SCOPE)
    else()
        set(${out} "$INSTDIR\\${text}" PARENT_SCOPE)
    endif()
endfunction()

set(install "; Written at build time from ${BUNDLE}.\n")
set(size 0)
foreach(folder "" ${folders})
    target_path(target "${folder}")
    string(APPEND install "SetOutPath \"${target}\"\n")
    foreach(f IN LISTS files)
        get_filename_component(parent "${f}" DIRECTORY)
        if(parent STREQUAL folder)
            string(APPEND install "File \"${BUNDLE}/${f}\"\n")
            file(SIZE "${BUNDLE}/${f}" bytes)
            math(EXPR size "${size} + ${bytes}")
        endif()
    endforeach()
endforeach()
# Windows' list of programs counts sizes in kilobytes.
math(EXPR kilobytes "(${size} + 1023) / 1024")
string(APPEND install "!define BUNDLE_SIZE_KB ${kilobytes}\n")

set(uninstall "; Written at build time from ${BUNDLE}.\n!macro DeleteBundleFiles\n")
foreach(f IN LISTS files)
    target_path(target "${f}")
    string(APPEND uninstall "    Delete \"${target}\"\n")
endforeach()
string(APPEND uninstall "!macroend\n!macro RemoveBundleFolders\n")
# Sorted names put a folder before the folders inside it, so the reverse order empties inner ones first.
list(REVERSE folders)
foreach(folder ${folders} "")
    target_path(target "${folder}")
    string(APPEND uninstall "    RMDir \"${target}\"\n")
endforeach()
string(APPEND uninstall "!macroend\n")

file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/install-files.nsh" "${install}")
file(WRITE "${WORK}/uninstall-files.nsh" "${uninstall}")

if(NOT MAKENSIS)
    set(MAKENSIS makensis)
endif()
get_filename_component(bundle_name "${BUNDLE}" NAME)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
execute_process(
    COMMAND "${MAKENSIS}" -V2 -INPUTCHARSET UTF8
        "-DPRODUCT=${PRODUCT}" "-DVENDOR=${VENDOR}" "-DVERSION=${VERSION}" "-DBUNDLE_NAME=${bundle_name}"
        "-DLICENSE_FILE=${root}/LICENSE"
        "-DINSTALL_LIST=${WORK}/install-files.nsh" "-DUNINSTALL_LIST=${WORK}/uninstall-files.nsh"
        "-DOUTFILE=${OUTFILE}"
        "${root}/resources/windows/installer.nsi"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "MakeWindowsInstaller: makensis failed (${status})")
endif()
