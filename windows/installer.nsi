; The installer of the TQ-60 Utility for Windows (built by the target
; "installer": cmake --build build-windows --target installer).
;
; Installs for the current user only: no administrator rights are asked for
; (field laptops are often locked down), into
; %LOCALAPPDATA%\Programs\TQ-60 Utility, with the Start-menu shortcuts, the
; entry in "Apps & features" (HKCU ...\Uninstall\TQ60Utility) and, when chosen,
; the data viewer under "Open with" of record files. The uninstaller removes all
; of it, and asks whether the user's preferences, log and download copies in
; %LOCALAPPDATA%\Orvane\TQ-60 Utility go too (No, the default, keeps them, as
; an upgrade does).
;
; Silent: setup.exe /S [/ASSOCIATE] [/D=FOLDER]; uninstall.exe /S (keeps the
; data folder) or uninstall.exe /S /REMOVEDATA.
;
; Defined by the build: VERSION, VERSION4 (four numbers), UTILITY_EXE,
; CLI_EXE, ICON_FILE, SIDE_IMAGE (164 x 314 bitmap of the first and last
; pages), MAKER_FIELDS (the maker's name), OUT_FILE.

; A 64-bit installer for the 64-bit programs (it also runs where only 64-bit
; programs do, such as a 64-bit Wine).
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!searchparse /file "${MAKER_FIELDS}" '#define TQ60_MAKER_NAME "' MAKER_NAME '"'
!searchparse /file "${MAKER_FIELDS}" '#define TQ60_RIGHTS "' RIGHTS '"'

!define PRODUCT "TQ-60 Utility"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TQ60Utility"
!define PROGID "Orvane.TQ60.RecordFile"
!define APP_KEY "Software\Classes\Applications\tq60-utility.exe"
!define DATA_FOLDER "$LOCALAPPDATA\Orvane\${PRODUCT}"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUT_FILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ManifestDPIAware true
BrandingText "${MAKER_NAME}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${MAKER_NAME}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${RIGHTS}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_IMAGE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDE_IMAGE}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tq60-utility.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the ${PRODUCT}"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Record-file types offered to the data viewer, and taken back.
!macro OfferType ext
  WriteRegStr HKCU "Software\Classes\${ext}\OpenWithProgids" "${PROGID}" ""
  WriteRegStr HKCU "${APP_KEY}\SupportedTypes" "${ext}" ""
!macroend

!macro ForgetType ext
  DeleteRegValue HKCU "Software\Classes\${ext}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\${ext}\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\${ext}"
!macroend

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=tq60-utility.exe" "${UTILITY_EXE}"
  File "/oname=tq60-cli.exe" "${CLI_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\tq60-utility.exe" "" \
    "$INSTDIR\tq60-utility.exe" 0 SW_SHOWNORMAL "" "Download, erase and look after your TQ-60"
  CreateShortcut "${MENU_FOLDER}\${PRODUCT} Help.lnk" "$INSTDIR\tq60-utility.exe" "--help-book" \
    "$INSTDIR\tq60-utility.exe" 0 SW_SHOWNORMAL "" "The ${PRODUCT}'s help book"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${MAKER_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tq60-utility.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Record files (the workbooks, text and CSV files the utility writes, and the
; raw record lines of downloads) are offered to the data viewer under "Open
; with" only: the spreadsheet, the text editor and whatever program opens them
; now keep opening them on a double click.
Section /o "Offer the data viewer under Open with for .xls, .xlsx, .csv, .txt and .raw" SecAssociate
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "TQ-60 Record File"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\tq60-utility.exe,0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\tq60-utility.exe" "%1"'
  WriteRegStr HKCU "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKCU "${APP_KEY}\shell\open\command" "" '"$INSTDIR\tq60-utility.exe" "%1"'
  !insertmacro OfferType ".xls"
  !insertmacro OfferType ".xlsx"
  !insertmacro OfferType ".csv"
  !insertmacro OfferType ".txt"
  !insertmacro OfferType ".raw"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; /ASSOCIATE chooses the association in a silent installation.
Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ASSOCIATE" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecAssociate}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
  Delete "${MENU_FOLDER}\${PRODUCT} Help.lnk"
  RMDir "${MENU_FOLDER}"

  Delete "$INSTDIR\tq60-utility.exe"
  Delete "$INSTDIR\tq60-cli.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  ; An earlier version made the data viewer the default of .raw files.
  ReadRegStr $0 HKCU "Software\Classes\.raw" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKCU "Software\Classes\.raw" ""
  ${EndIf}
  !insertmacro ForgetType ".xls"
  !insertmacro ForgetType ".xlsx"
  !insertmacro ForgetType ".csv"
  !insertmacro ForgetType ".txt"
  !insertmacro ForgetType ".raw"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "${APP_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The user's own files: kept unless the user says otherwise (No, Escape and
  ; the close box keep them; a silent uninstall keeps them unless /REMOVEDATA).
  ${If} ${FileExists} "${DATA_FOLDER}\*.*"
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVEDATA" $1
    ${IfNot} ${Errors}
      RMDir /r "${DATA_FOLDER}"
    ${ElseIfNot} ${Silent}
      ; Only Yes removes them: No, and Escape where the box takes it, keep them.
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
        "Your preferences, the log file and the copies of every download are kept in$\r$\n${DATA_FOLDER}$\r$\n$\r$\nRemove them too? (No keeps them for a later installation.)" \
        /SD IDNO IDYES removeData
      Goto keepData
      removeData:
      RMDir /r "${DATA_FOLDER}"
      keepData:
    ${EndIf}
    RMDir "$LOCALAPPDATA\Orvane"
  ${EndIf}
SectionEnd
