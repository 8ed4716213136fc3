; The Windows installer: puts the VST3 bundle into the 64-bit Common Files\VST3, where hosts look for
; plug-ins, and registers an uninstaller that removes exactly the files it put there.
; Built by cmake/MakeWindowsInstaller.cmake (the QuorvelStrings81_Installer target), which passes:
;   PRODUCT, VENDOR, VERSION  the names and version the plug-in's version resource carries;
;   BUNDLE_NAME               the bundle's folder name;
;   LICENSE_FILE              the licence shown before installing;
;   INSTALL_LIST, UNINSTALL_LIST  the bundle's files, listed at build time;
;   OUTFILE                   the installer to write.
; "/S" installs (and the uninstaller uninstalls) without questions.

Unicode true
; A 64-bit installer: it sees the 64-bit registry and file system without redirection, as the plug-in does.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
; A file that cannot be written stops the installation instead of being skipped.
AllowSkipFiles off
ManifestDPIAware true

!include "MUI2.nsh"

!define BUNDLE_DIR "$COMMONFILES64\VST3\${BUNDLE_NAME}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER_DIR "$PROGRAMFILES64\${VENDOR}\${PRODUCT}"
!define UNINSTALLER "${UNINSTALLER_DIR}\Uninstall.exe"

Name "${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${BUNDLE_DIR}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${VENDOR}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright ${VENDOR}"

!define MUI_ABORTWARNING
; The AGPL asks for no acceptance to install or run the program, so the page shows it and moves on.
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "${PRODUCT} comes with this licence."
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} is free software under this licence."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "You need not accept the licence to install and run ${PRODUCT}; it sets the terms for copying, changing and passing it on."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} is in $INSTDIR. Let your host rescan its plug-ins to find it."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Stops with a message and a failing exit status, which "/S" would otherwise not show.
!macro FailIfErrors message
    IfErrors 0 +5
        SetErrorLevel 2
        DetailPrint "${message}"
        MessageBox MB_OK|MB_ICONSTOP "${message}" /SD IDOK
        Abort "${message}"
!macroend

Section "${PRODUCT}"
    SetRegView 64
    ; An earlier install is removed first by its own uninstaller, which knows its files, so that a file
    ; only the earlier bundle held is not left behind unknown to this one. "_?=" runs it in place, so
    ; that the installer waits for it.
    IfFileExists "${UNINSTALLER}" 0 no_earlier_install
        DetailPrint "Removing the earlier install"
        ExecWait '"${UNINSTALLER}" /S _?=${UNINSTALLER_DIR}' $0
        StrCmp $0 0 no_earlier_install
        DetailPrint "The earlier install's uninstaller failed ($0); installing over it."
    no_earlier_install:

    !include "${INSTALL_LIST}"

    ClearErrors
    CreateDirectory "${UNINSTALLER_DIR}"
    WriteUninstaller "${UNINSTALLER}"
    !insertmacro FailIfErrors "The uninstaller could not be written."

    ClearErrors
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${BUNDLE_SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    !insertmacro FailIfErrors "The uninstaller could not be registered."
SectionEnd

Function un.onInit
    ; The uninstaller lives elsewhere than the bundle, so its $INSTDIR is set here, to the same place.
    StrCpy $INSTDIR "${BUNDLE_DIR}"
FunctionEnd

Section "Uninstall"
    SetRegView 64
    !include "${UNINSTALL_LIST}"
    ; A file that a running host holds cannot go: the uninstaller stops, still registered, to be run
    ; again once the host is closed, rather than leave files that no uninstaller knows.
    ClearErrors
    !insertmacro DeleteBundleFiles
    !insertmacro FailIfErrors "Some of ${PRODUCT}'s files are in use. Close the programs that use it and uninstall it again."
    !insertmacro RemoveBundleFolders
    Delete "${UNINSTALLER}"
    RMDir "${UNINSTALLER_DIR}"
    RMDir "$PROGRAMFILES64\${VENDOR}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
