; Per-user installer of Korvanite. Flags: /P passive (progress only, no questions),
; /R start the program when done, /UPDATE installing over an installed version,
; /ARGS the rest of the line is passed to the program. /S (NSIS's own) is silent.
; makensis -DVERSION=1.1.0 -DEXE=path\korvanite.exe -DICON=path\korvanite.ico -DOUTFILE=setup.exe
; The program is 64-bit only, and so is its installer.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "StrFunc.nsh"
${StrStr}

!define APP_ID "com.quillfern.korvanite"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
; Replays (.kvreplay) open in the program, for this user only.
!define REPLAY_EXT "Software\Classes\.kvreplay"
!define REPLAY_CLASS "${APP_ID}.replay"
!define REPLAY_CLASS_KEY "Software\Classes\${REPLAY_CLASS}"

Name "Korvanite"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Korvanite"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "quillfern"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "CompanyName" "quillfern"
VIAddVersionKey /LANG=1033 "FileDescription" "Korvanite installer"
VIAddVersionKey /LANG=1033 "ProductName" "Korvanite"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "quillfern"

Var Passive
Var Restart
Var Update
Var ProgramArgs

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_FINISHPAGE_RUN "$INSTDIR\korvanite.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${GetParameters} $0
  ; Only what comes before /ARGS are our flags; the rest belongs to the program.
  ${StrStr} $1 $0 "/ARGS"
  StrLen $2 $1
  StrLen $3 $0
  IntOp $3 $3 - $2
  StrCpy $4 $0 $3
  StrCpy $ProgramArgs ""
  StrCmp $1 "" +2
    StrCpy $ProgramArgs $1 "" 6
  StrCpy $Passive 0
  StrCpy $Restart 0
  StrCpy $Update 0
  ClearErrors
  ${GetOptions} " $4" " /P" $5
  IfErrors +2
    StrCpy $Passive 1
  ClearErrors
  ${GetOptions} " $4" " /R" $5
  IfErrors +2
    StrCpy $Restart 1
  ClearErrors
  ${GetOptions} " $4" " /UPDATE" $5
  IfErrors +2
    StrCpy $Update 1
  StrCmp $Passive 1 0 +2
    SetAutoClose true
FunctionEnd

Function SkipWhenPassive
  StrCmp $Passive 1 0 +2
    Abort
  StrCmp $Update 1 0 +2
    Abort
FunctionEnd

; The updater exits right after starting us: wait (up to 15 s) until the old program is gone.
Function RemoveOldProgram
  StrCpy $6 0
  retry:
    IfFileExists "$INSTDIR\korvanite.exe" 0 done
    ClearErrors
    Delete "$INSTDIR\korvanite.exe"
    IfErrors 0 done
    IntOp $6 $6 + 1
    IntCmp $6 150 0 +3 0
      MessageBox MB_OK|MB_ICONSTOP "Korvanite is still running. Close it and run the installer again." /SD IDOK
      Abort
    Sleep 100
    Goto retry
  done:
FunctionEnd

Section "Korvanite" SecMain
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  Call RemoveOldProgram
  File "/oname=korvanite.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Korvanite.lnk" "$INSTDIR\korvanite.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Korvanite"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "quillfern"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvanite.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKCU "${REPLAY_EXT}" "" "${REPLAY_CLASS}"
  WriteRegStr HKCU "${REPLAY_CLASS_KEY}" "" "Korvanite replay"
  WriteRegStr HKCU "${REPLAY_CLASS_KEY}\DefaultIcon" "" '"$INSTDIR\korvanite.exe",0'
  WriteRegStr HKCU "${REPLAY_CLASS_KEY}\shell\open\command" "" '"$INSTDIR\korvanite.exe" --replay "%1"'
  Call NotifyAssociations
SectionEnd

; Explorer picks up changed file associations (SHCNE_ASSOCCHANGED).
!macro NOTIFY_ASSOCIATIONS un
Function ${un}NotifyAssociations
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
FunctionEnd
!macroend
!insertmacro NOTIFY_ASSOCIATIONS ""
!insertmacro NOTIFY_ASSOCIATIONS "un."

Function .onInstSuccess
  StrCmp $Restart 1 0 +2
    Exec '"$INSTDIR\korvanite.exe" $ProgramArgs'
FunctionEnd

; The player's data in %APPDATA% stays.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Korvanite.lnk"
  Delete "$INSTDIR\korvanite.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The extension goes only while it still points at us.
  ReadRegStr $0 HKCU "${REPLAY_EXT}" ""
  StrCmp $0 "${REPLAY_CLASS}" 0 +2
    DeleteRegKey HKCU "${REPLAY_EXT}"
  DeleteRegKey HKCU "${REPLAY_CLASS_KEY}"
  Call un.NotifyAssociations
SectionEnd
