; The Windows installer, kestran-<version>-setup.exe, built on Linux with
; makensis (packaging/windows/package.sh passes the defines below, and makes
; the uninstaller it installs from uninstall.nsi first).
;
; It installs for the current user only and never asks for elevation:
; %LOCALAPPDATA%\Programs\Kestran (or the folder given with /D=, or the
; folder an earlier version was installed in), a Start-menu shortcut, an
; uninstall entry and the handler of monero: links under HKCU, and the list
; of the files it put in the folder, which is all the uninstaller removes.
; The user's data folder (%LOCALAPPDATA%\app.kestran.wallet: the web view's
; profile and the protected session token) stays unless the user asks the
; uninstaller to remove it, so a reinstall finds the wallet session again.
;
; Options: /S silent; /D=<folder> (last; also in quotes); /LINKS=take or
; /LINKS=keep (take monero: links over from another program, or not; a
; silent run keeps them unless told); /DOWNGRADE (replace a newer version).
; Exit statuses are in common.nsh and docs/windows.md. Installing while
; Kestran runs (its instance lock is held) asks the user to close it; a
; silent run fails with exit status 3. What a run decides is also appended
; to %TEMP%\Kestran-setup.log (kept short: see common.nsh).
;
; Defines: VERSION, STAGE (folder with the files to install), UNINSTALLER
; (the uninstaller made from uninstall.nsi), ICON, PICTURES (the folder of
; installer_bitmaps.py's pictures), PROJECT_URL, OUTFILE.

; A 64-bit installer for a 64-bit program: it runs where kestran.exe does,
; also where no 32-bit subsystem is installed (Wine without wine32).
!include "${__FILEDIR__}/common.nsh"

; The WebView2 runtime's client key, whose "pv" value is the installed
; version (Microsoft's distribution guidance for detecting the runtime).
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_URL "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An earlier version's folder, wherever the user put it; /D= overrides.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
!insertmacro VERSION_RECORD "${PRODUCT} installer"

!include "MUI2.nsh"

Var RuntimeVersion  ; the WebView2 runtime's version, empty when there is none
Var Links           ; /LINKS=: "take", "keep" or "" (ask; silent: keep)

!define MUI_ICON "${ICON}"
!insertmacro PICTURES 1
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

!insertmacro MUI_LANGUAGE "English"

!insertmacro REFUSE_WHILE_RUNNING "install"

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

; A /D= in quotes ("C:\My Apps\Kestran", as PowerShell writes a path with
; spaces), which NSIS itself does not take: the path inside the quotes is
; used. One that is not a whole absolute path is refused.
Function TakeQuotedFolder
  System::Call 'kernel32::GetCommandLineW() w.r0'
  ClearErrors
  ${WordFind} $0 ' /D=' "E+1}" $1
  ${If} ${Errors}
    Return
  ${EndIf}
  StrCpy $2 $1 1
  ${If} $2 != '"'
    Return  ; NSIS took it
  ${EndIf}
  StrCpy $1 $1 "" 1
  ; Trailing spaces, then the closing quote.
  ${Do}
    StrCpy $2 $1 1 -1
    ${If} $2 != " "
      ${Break}
    ${EndIf}
    StrCpy $1 $1 -1
  ${Loop}
  StrCpy $2 $1 1 -1
  ${If} $2 == '"'
    StrCpy $1 $1 -1
  ${EndIf}
  StrCpy $3 $1 1 1
  ${WordFind} $1 '"' "E*" $4
  ${If} ${Errors}  ; no quote left inside
  ${AndIf} $3 == ":"
    StrCpy $3 $1 1 2
    ${If} $3 == "\"
      StrCpy $INSTDIR $1
      !insertmacro LOG "Folder given in quotes: $INSTDIR"
      Return
    ${EndIf}
  ${EndIf}
  !insertmacro LOG "The folder given with /D= is not a full path: $1. Nothing was changed."
  MessageBox MB_OK|MB_ICONSTOP "The folder given with /D= is not a full path:$\r$\n$\r$\n$1\
    $\r$\n$\r$\nGive it as /D=C:\Folder\Kestran, last on the command line." /SD IDOK
  SetErrorLevel ${EXIT_BAD_FOLDER}
  Quit
FunctionEnd

; An installed version newer than this one is replaced only when the user
; agrees, or a silent run was given /DOWNGRADE.
Function RefuseDowngrade
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 == ""
    Return
  ${EndIf}
  ${VersionCompare} $0 "${VERSION}" $1
  ${If} $1 != 1
    Return
  ${EndIf}
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} $2 "/DOWNGRADE" $3
  ${IfNot} ${Errors}
    !insertmacro LOG "Replacing the newer ${PRODUCT} $0 with ${VERSION} (/DOWNGRADE)"
    Return
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "${PRODUCT} $0 is installed, which is \
      newer than this ${VERSION}.$\r$\n$\r$\nReplace it with the older ${VERSION}?" IDYES agreed
  ${EndIf}
  !insertmacro LOG "${PRODUCT} $0 is installed, newer than ${VERSION}; nothing was changed \
    (/DOWNGRADE allows it)."
  SetErrorLevel ${EXIT_DOWNGRADE}
  Quit
  agreed:
  !insertmacro LOG "Replacing the newer ${PRODUCT} $0 with ${VERSION}: the user agreed"
FunctionEnd

Function .onInit
  ; Per-user: the Start menu and the shell folders of this user.
  SetShellVarContext current
  !insertmacro LOG "${PRODUCT} ${VERSION} setup"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LINKS=" $Links
  ${If} ${Errors}
    StrCpy $Links ""
  ${EndIf}
  Call TakeQuotedFolder
  Call RefuseDowngrade
  Call RefuseWhileRunning
  Call AskForLinks
FunctionEnd

; Before any page: where another program opens monero: links, the user is
; asked whether Kestran should take them over (sets $Links). No question
; when /LINKS= said, in a silent run, or when the handler is Kestran's.
Function AskForLinks
  ${If} $Links != ""
  ${OrIf} ${Silent}
    Return
  ${EndIf}
  ReadRegStr $0 HKCU "${LINK_KEY}\shell\open\command" ""
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 == '"$INSTDIR\kestran.exe" "%1"'
    Return
  ${EndIf}
  ${If} $1 != ""
  ${AndIf} $0 == '"$1\kestran.exe" "%1"'
    Return
  ${EndIf}
  Call AskTakeLinks
FunctionEnd

; Asks about the handler whose command is $0; sets $Links.
Function AskTakeLinks
  StrCpy $Links "keep"
  MessageBox MB_YESNO|MB_ICONQUESTION "monero: links are opened by another program:$\r$\n\
    $\r$\n$0$\r$\n$\r$\nOpen them with ${PRODUCT} instead? When ${PRODUCT} is removed, they \
    go back to that program." IDNO done
  StrCpy $Links "take"
  done:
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

; Makes Kestran the handler of monero: links. Another program's handler is
; taken over only when the user agreed (AskForLinks; silent: /LINKS=take);
; what it was is recorded in the entry, and the uninstaller puts it back.
Function RegisterLinkHandler
  StrCpy $R1 '"$INSTDIR\kestran.exe" "%1"'
  ReadRegStr $0 HKCU "${LINK_KEY}\shell\open\command" ""
  ${If} $0 == $R1
    ; Ours already (an upgrade in place): what was before stays recorded.
  ${ElseIf} $0 == ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "LinkPrevious" "none"
  ${Else}
    ${If} $Links == ""
    ${AndIfNot} ${Silent}
      ; Another program's only now: an earlier version gave it back.
      Call AskTakeLinks
    ${EndIf}
    ${If} $Links != "take"
      Goto keep
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "LinkPrevious" "other"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "LinkPreviousCommand" $0
    ReadRegStr $1 HKCU "${LINK_KEY}" ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "LinkPreviousName" $1
    ReadRegStr $1 HKCU "${LINK_KEY}\DefaultIcon" ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "LinkPreviousIcon" $1
    ClearErrors
    ReadRegStr $1 HKCU "${LINK_KEY}" "URL Protocol"
    ${If} ${Errors}
      WriteRegStr HKCU "${UNINSTALL_KEY}" "LinkPreviousProtocol" "0"
    ${Else}
      WriteRegStr HKCU "${UNINSTALL_KEY}" "LinkPreviousProtocol" "1"
    ${EndIf}
    !insertmacro LOG "monero: links taken over from $0"
  ${EndIf}
  ; monero: links open Kestran; a link is hostile input and only fills the
  ; send form.
  DeleteRegKey HKCU "${LINK_KEY}"
  WriteRegStr HKCU "${LINK_KEY}" "" "URL:Monero payment request"
  WriteRegStr HKCU "${LINK_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${LINK_KEY}\DefaultIcon" "" "$INSTDIR\kestran.exe,0"
  WriteRegStr HKCU "${LINK_KEY}\shell\open\command" "" $R1
  Return
  keep:
  !insertmacro LOG "monero: links left with $0 (/LINKS=take gives them to ${PRODUCT})"
FunctionEnd

Section "Kestran"
  ; Kestran may have been started while the pages were open.
  Call RefuseWhileRunning

  ; An earlier version in another folder (the user gave /D=) is removed
  ; first: one copy, one shortcut, one entry. Its uninstaller ends when it
  ; is done.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    !insertmacro LOG "Removing the earlier version in $0"
    ${If} ${FileExists} "$0\${FILE_LIST}"
      ExecWait '"$0\uninstall.exe" /S' $1
    ${Else}
      ; A version from before installed-files.txt: an NSIS uninstaller,
      ; which returns at once unless run from a copy, in place (_?=).
      InitPluginsDir
      CopyFiles /SILENT "$0\uninstall.exe" "$PLUGINSDIR\earlier-uninstall.exe"
      ExecWait '"$PLUGINSDIR\earlier-uninstall.exe" /S _?=$0' $1
      Delete "$0\uninstall.exe"
      RMDir "$0"
    ${EndIf}
    ${If} $1 != 0
      !insertmacro LOG "The earlier version's uninstaller failed ($1); nothing was installed."
      SetErrorLevel ${EXIT_FAILED}
      Quit
    ${EndIf}
  ${EndIf}

  ; The folders above the install folder that this install makes (C:\Tools
  ; & Apps for /D=C:\Tools & Apps\Kestran): the uninstaller removes them
  ; again where they are empty. Over an install, what was recorded stays.
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R2 0
    StrCpy $R3 $INSTDIR
    ${Do}
      ${GetParent} "$R3" $R3
      ${If} $R3 == ""
      ${OrIf} ${FileExists} "$R3\*.*"
        ${Break}
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "CreatedParents" $R2
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${STAGE}\kestran.exe"
  File "${STAGE}\WebView2Loader.dll"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  File "/oname=uninstall.exe" "${UNINSTALLER}"
  ; What the uninstaller removes, and the sign that this folder is an
  ; install.
  FileOpen $0 "$INSTDIR\${FILE_LIST}" w
  FileWrite $0 "${FILE_LIST_HEADER}$\r$\n"
  FileWrite $0 "kestran.exe$\r$\nWebView2Loader.dll$\r$\nLICENSE.txt$\r$\n"
  FileWrite $0 "THIRD-PARTY-NOTICES.txt$\r$\nuninstall.exe$\r$\n${FILE_LIST}$\r$\n"
  FileClose $0

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kestran.exe" "" \
                 "$INSTDIR\kestran.exe" 0

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${PROJECT_URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestran.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; Run as Windows runs them (no shell): the quoted path is the program,
  ; whatever else the folder's name holds. Both end when the work is done.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  Call RegisterLinkHandler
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
