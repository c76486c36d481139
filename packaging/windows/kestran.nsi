; The Windows installer, kestran-<version>-setup.exe, built on Linux with
; makensis (packaging/windows/package.sh passes the defines below).
;
; It installs for the current user only and never asks for elevation:
; %LOCALAPPDATA%\Programs\Kestran (or the folder given with /D=, or the
; folder an earlier version was installed in), a Start-menu shortcut, an
; uninstall entry and the handler of monero: links under HKCU. The
; uninstaller removes exactly what was installed; the user's data folder
; (%LOCALAPPDATA%\app.kestran.wallet: the web view's profile and the
; protected session token) is never touched, so a reinstall finds the wallet
; session again. /S installs and uninstalls silently.
;
; Both refuse to replace or remove files while Kestran runs (its instance
; lock is held): the user is asked to close it; a silent run fails with exit
; status 3. What a run decides is also appended to %TEMP%\Kestran-setup.log.
;
; Defines: VERSION, STAGE (folder with the files to install), ICON,
; WELCOME_BITMAP, HEADER_BITMAP, PROJECT_URL, OUTFILE; SIGN (a command that
; signs the file it is given) when the release is signed.

; A 64-bit installer for a 64-bit program: it runs where kestran.exe does,
; also where no 32-bit subsystem is installed (Wine without wine32).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
; Sharp text at every display scale, and the Windows versions it knows.
ManifestDPIAware true
ManifestSupportedOS all

!define PRODUCT "Kestran"
; The publisher as the product spells its name.
!define PUBLISHER "Kestran"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestran"
; The user's own handler of monero: links (no elevation: HKCU's classes).
!define LINK_KEY "Software\Classes\monero"
; The program's instance lock (Local\<identifier>.instance).
!define INSTANCE_LOCK "Local\app.kestran.wallet.instance"
; The WebView2 runtime's client key, whose "pv" value is the installed
; version (Microsoft's distribution guidance for detecting the runtime).
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_URL "https://developer.microsoft.com/microsoft-edge/webview2/"
; Exit status of a silent run that found Kestran running.
!define EXIT_RUNNING 3

!ifdef SIGN
  ; The uninstaller is signed before it is packed into the installer.
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
UninstallCaption "${PRODUCT} ${VERSION} Uninstall"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An earlier version's folder, wherever the user put it; /D= overrides.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The Kestran developers"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Var RuntimeVersion  ; the WebView2 runtime's version, empty when there is none
Var LogHandle

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BITMAP}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION}, a wallet for Monero, for you \
  only: no administrator rights are needed.$\r$\n$\r$\nIf ${PRODUCT} is open, close it \
  before you go on.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
; The licence is shown for reading; it asks for no agreement.
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "${PRODUCT} is free software under the MIT licence."
!define MUI_LICENSEPAGE_TEXT_TOP "The licence is also in the program's folder (LICENSE.txt)."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Nothing here needs to be accepted; click Next to install."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestran.exe"
!define MUI_FINISHPAGE_LINK "Download the WebView2 Runtime from Microsoft"
!define MUI_FINISHPAGE_LINK_LOCATION "${RUNTIME_URL}"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Shows `text` in the details and appends it to the log in %TEMP%.
!macro LOG text
  DetailPrint "${text}"
  ClearErrors
  FileOpen $LogHandle "$TEMP\${PRODUCT}-setup.log" a
  ${IfNot} ${Errors}
    FileSeek $LogHandle 0 END
    FileWrite $LogHandle "${text}$\r$\n"
    FileClose $LogHandle
  ${EndIf}
  ClearErrors
!macroend

; Waits until Kestran is closed (the user chooses Retry) or gives up (Cancel,
; or any silent run): replacing or removing the program's files under a
; running copy would leave it half-replaced.
!macro REFUSE_WHILE_RUNNING un what
Function ${un}RefuseWhileRunning
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_LOCK}") p.r0'
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} ${Silent}
      !insertmacro LOG "${PRODUCT} is running: close it, then ${what} again. Nothing was changed."
      SetErrorLevel ${EXIT_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is running.$\r$\n$\r$\nClose ${PRODUCT}, then choose Retry to ${what}." \
      IDRETRY retry
    !insertmacro LOG "${PRODUCT} is running; cancelled. Nothing was changed."
    SetErrorLevel ${EXIT_RUNNING}
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING "" "install"
!insertmacro REFUSE_WHILE_RUNNING "un." "uninstall"

; Sets $RuntimeVersion from the runtime's "pv" values: per machine (the
; 32-bit registry view on 64-bit Windows), then per user. An empty value or
; 0.0.0.0 means the runtime was removed.
Function FindRuntime
  StrCpy $RuntimeVersion ""
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    StrCpy $RuntimeVersion $0
  ${EndIf}
FunctionEnd

Function .onInit
  ; Per-user: the Start menu and the shell folders of this user.
  SetShellVarContext current
  !insertmacro LOG "${PRODUCT} ${VERSION} setup"
  Call RefuseWhileRunning
FunctionEnd

Function un.onInit
  SetShellVarContext current
  !insertmacro LOG "${PRODUCT} ${VERSION} uninstall"
  Call un.RefuseWhileRunning
FunctionEnd

; Without a runtime the finish page offers the download, not a start that
; would only end in the missing-runtime dialog.
Function FinishPageShow
  ${If} $RuntimeVersion == ""
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${Else}
    ShowWindow $mui.FinishPage.Link ${SW_HIDE}
  ${EndIf}
FunctionEnd

Section "Kestran"
  ; Kestran may have been started while the pages were open.
  Call RefuseWhileRunning

  ; An earlier version in another folder (the user gave /D=) is removed
  ; first: one copy, one shortcut, one entry.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    !insertmacro LOG "Removing the earlier version in $0"
    ; From a copy, so that it can remove its own file too.
    InitPluginsDir
    CopyFiles /SILENT "$0\uninstall.exe" "$PLUGINSDIR\earlier-uninstall.exe"
    ExecWait '"$PLUGINSDIR\earlier-uninstall.exe" /S _?=$0' $1
    ${If} $1 != 0
      !insertmacro LOG "The earlier version's uninstaller failed ($1); nothing was installed."
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${STAGE}\kestran.exe"
  File "${STAGE}\WebView2Loader.dll"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kestran.exe" "" \
                 "$INSTDIR\kestran.exe" 0

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${PROJECT_URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestran.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  ; The uninstaller on its own hands its work to a copy of itself and ends
  ; at once; run in place (_?=) it cannot remove its own file. So the quiet
  ; command runs a copy in the temporary folder and waits for it: it ends
  ; when the files are gone, with the uninstaller's exit status.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" \
              '"$SYSDIR\cmd.exe" /d /c copy /y "$INSTDIR\uninstall.exe" "%TEMP%\Kestran-uninstall.exe" >nul && start "" /wait "%TEMP%\Kestran-uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; monero: links open Kestran; a link is hostile input and only fills the
  ; send form. Taken over from any wallet that had it: the user installs
  ; Kestran to use it.
  DeleteRegKey HKCU "${LINK_KEY}"
  WriteRegStr HKCU "${LINK_KEY}" "" "URL:Monero payment request"
  WriteRegStr HKCU "${LINK_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${LINK_KEY}\DefaultIcon" "" "$INSTDIR\kestran.exe,0"
  WriteRegStr HKCU "${LINK_KEY}\shell\open\command" "" '"$INSTDIR\kestran.exe" "%1"'
  !insertmacro LOG "Installed ${PRODUCT} ${VERSION} in $INSTDIR"

  Call FindRuntime
  ${If} $RuntimeVersion != ""
    !insertmacro LOG "WebView2 Runtime found: $RuntimeVersion"
  ${Else}
    !insertmacro LOG "WebView2 Runtime missing: ${PRODUCT} cannot start until it is installed from ${RUNTIME_URL}"
    MessageBox MB_YESNO|MB_ICONEXCLAMATION \
      "${PRODUCT} needs the Microsoft Edge WebView2 Runtime to show its window, and it is \
      not installed on this computer.$\r$\n$\r$\n${PRODUCT} is installed, but it cannot \
      start until the runtime is.$\r$\n$\r$\nOpen Microsoft's download page now?" \
      /SD IDNO IDNO done
    ExecShell "open" "${RUNTIME_URL}"
    done:
  ${EndIf}
SectionEnd

Section "Uninstall"
  Call un.RefuseWhileRunning
  ; Only what the installer put in place; the data folder stays.
  Delete "$INSTDIR\kestran.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; The copy this runs from, when the quiet command made it, goes at the
  ; next restart (a running program cannot delete its own file).
  ${If} $EXEPATH == "$TEMP\Kestran-uninstall.exe"
    Delete /REBOOTOK "$EXEPATH"
    SetRebootFlag false
  ${EndIf}
  ; Removed only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The link handler only while it is still ours: another wallet installed
  ; since may have taken monero: links over.
  ReadRegStr $0 HKCU "${LINK_KEY}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\kestran.exe" "%1"'
    DeleteRegKey HKCU "${LINK_KEY}"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\kestran.exe"
    !insertmacro LOG "Could not remove $INSTDIR\kestran.exe"
    SetErrorLevel 2
  ${Else}
    !insertmacro LOG "Uninstalled ${PRODUCT} from $INSTDIR"
  ${EndIf}
SectionEnd
