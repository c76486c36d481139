; Kestran's uninstaller, uninstall.exe in the program's folder: a program of
; its own (made by makensis from this script before the installer, which
; installs it), not an uninstaller written by the installer. Started from the
; registered command, or as `uninstall.exe /S`, it does its work in the
; process that was started and ends when the work is done, with an exit
; status that says what happened (common.nsh, docs/windows.md).
;
; It removes the files named in the folder's list (installed-files.txt,
; written at install) and nothing else, and refuses to run from a folder
; that holds no such list. The shortcut, the uninstall entry and the handler
; of monero: links go only while they are this install's; the handler another
; program had before is put back. The data folder
; (%LOCALAPPDATA%\app.kestran.wallet) stays unless the user ticks its box
; (or gives /REMOVEDATA).
;
; A running program's file cannot be deleted, so the uninstaller's own file
; goes last: where Windows lets it, the running file is moved to %TEMP% and
; the folder removed before the exit; either way a copy made to delete
; itself once it ends (FILE_FLAG_DELETE_ON_CLOSE) removes the uninstaller's
; file (and then the folder, where it was still there) right after the exit.
;
; Defines: VERSION, ICON, PICTURES, OUTFILE.

!include "${__FILEDIR__}/common.nsh"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Uninstall"
OutFile "${OUTFILE}"
; Replaced by the folder this file is in (.onInit).
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
InstallButtonText "&Uninstall"
ShowInstDetails show
!insertmacro VERSION_RECORD "${PRODUCT} uninstaller"

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "TextFunc.nsh"

Var RemoveData  ; 1: the data folder goes too
Var RemoveDataBox
Var Cleanup     ; the file the clean-up copy deletes once this ends
Var CleanupFolder  ; 1: it also removes the folder the file was in
Var Parents     ; how many folders above this one the install made
Var Failed

!define MUI_ICON "${ICON}"
!insertmacro PICTURES 0
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "Stop removing ${PRODUCT}? Nothing has been changed yet."

Page custom ConfirmShow ConfirmLeave
!define MUI_PAGE_HEADER_TEXT "Removing ${PRODUCT}"
!define MUI_PAGE_HEADER_SUBTEXT "Please wait while ${PRODUCT} is removed."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "${PRODUCT} was removed"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Click Close to end."
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "${PRODUCT} was not removed completely"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "The details list what stayed."
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!insertmacro REFUSE_WHILE_RUNNING "uninstall"

; The clean-up copy: deletes the file given last with /FILE= once the
; uninstaller that started it (/PID=) has ended (its file cannot go
; before), within two minutes; then, given /RMDIR=<n>, the folder it was in
; and up to n empty folders above that.
Function CleanUp
  ClearErrors
  ${GetOptions} $R0 "/PID=" $1
  ${IfNot} ${Errors}
    ; SYNCHRONIZE; at most two minutes
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p.r2'
    ${If} $2 != 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i 120000) i.r3'
      System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
  ${EndIf}
  ; The rest of the command line, whatever the path holds.
  ${WordFind} $CMDLINE " /FILE=" "E+1}" $R2
  ${If} ${Errors}
    Return
  ${EndIf}
  StrCpy $1 0
  ${Do}
    ClearErrors
    Delete "$R2"
    ${IfNot} ${FileExists} "$R2"
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 > 1200
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
  ClearErrors
  ${GetOptions} $R0 "/RMDIR=" $1
  ${IfNot} ${Errors}
    ${GetParent} "$R2" $2
    ; Not this process's working folder: that cannot be removed.
    SetOutPath "$TEMP"
    RMDir "$2"
    Push $2
    Push $1
    Call RemoveParents
  ${EndIf}
FunctionEnd

; Removes up to <count> folders above <folder>, each only while empty
; (those the install made above its folder). Stack: count, folder.
Function RemoveParents
  Exch $1  ; count
  Exch
  Exch $2  ; folder
  ${If} $1 > 8
    StrCpy $1 8
  ${EndIf}
  ${DoWhile} $1 > 0
    ${GetParent} "$2" $2
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    RMDir "$2"
    IntOp $1 $1 - 1
  ${Loop}
  Pop $2
  Pop $1
FunctionEnd

Function .onInit
  SetShellVarContext current
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/CLEANUP" $0
  ${IfNot} ${Errors}
    Call CleanUp
    SetErrorLevel ${EXIT_DONE}
    Quit
  ${EndIf}

  StrCpy $INSTDIR $EXEDIR
  !insertmacro LOG "${PRODUCT} ${VERSION} uninstall from $INSTDIR"
  ; Only a folder with this program's list of files is an install.
  StrCpy $0 ""
  ClearErrors
  FileOpen $1 "$INSTDIR\${FILE_LIST}" r
  ${IfNot} ${Errors}
    FileRead $1 $0
    FileClose $1
    ${TrimNewLines} $0 $0
  ${EndIf}
  ${If} $0 != "${FILE_LIST_HEADER}"
    !insertmacro LOG "$INSTDIR holds no ${PRODUCT} installation; nothing was changed."
    MessageBox MB_OK|MB_ICONSTOP "This folder holds no ${PRODUCT} installation:$\r$\n$\r$\n\
      $INSTDIR$\r$\n$\r$\nNothing was changed. To remove ${PRODUCT}, use Settings > Apps, or the \
      uninstall.exe in the folder ${PRODUCT} was installed in." /SD IDOK
    SetErrorLevel ${EXIT_NOT_INSTALLED}
    Quit
  ${EndIf}

  StrCpy $RemoveData 0
  ClearErrors
  ${GetOptions} $R0 "/REMOVEDATA" $0
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
  Call RefuseWhileRunning
FunctionEnd

Function ConfirmShow
  !insertmacro MUI_HEADER_TEXT "Remove ${PRODUCT}" "${PRODUCT} will be removed from this computer."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "${PRODUCT} will be removed from:$\r$\n$INSTDIR"
  Pop $0
  ${NSD_CreateLabel} 0 32u 100% 48u "Kept: your wallet session (the window's saved data and \
    your sign-in) in $LOCALAPPDATA\${APP_ID}. If you install ${PRODUCT} again, it finds the \
    session there. Your wallet itself is not stored on this computer."
  Pop $0
  ${NSD_CreateCheckbox} 0 88u 100% 24u "Also remove the wallet session from this computer \
    (you will have to sign in again)"
  Pop $RemoveDataBox
  ${If} $RemoveData == 1
    ${NSD_Check} $RemoveDataBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ConfirmLeave
  ${NSD_GetState} $RemoveDataBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveData 1
  ${Else}
    StrCpy $RemoveData 0
  ${EndIf}
FunctionEnd

; Sets $0 to 1 when $1 is a plain file name (no folder, drive or stream
; part, not . or ..), else 0: the list is read from a folder anyone could
; have written to.
Function IsPlainName
  StrCpy $0 0
  ${If} $1 == ""
  ${OrIf} $1 == "."
  ${OrIf} $1 == ".."
    Return
  ${EndIf}
  StrLen $2 $1
  StrCpy $3 0
  ${DoWhile} $3 < $2
    StrCpy $4 $1 1 $3
    ${If} $4 == "\"
    ${OrIf} $4 == "/"
    ${OrIf} $4 == ":"
      Return
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  StrCpy $0 1
FunctionEnd

; Deletes one installed file; notes a failure.
Function DeleteListed
  ${If} $1 == "uninstall.exe"
  ${OrIf} $1 == "${FILE_LIST}"
    Return  ; last, below
  ${EndIf}
  Delete "$INSTDIR\$1"
  ${If} ${FileExists} "$INSTDIR\$1"
    !insertmacro LOG "Could not remove $INSTDIR\$1"
    StrCpy $Failed 1
  ${EndIf}
FunctionEnd

; Puts back the handler of monero: links that was there before this install
; (recorded in the entry), or removes the key; only while the handler is
; still this install's: another program may have taken the links since.
Function RestoreLinkHandler
  ReadRegStr $0 HKCU "${LINK_KEY}\shell\open\command" ""
  ${If} $0 != '"$INSTDIR\kestran.exe" "%1"'
    Return
  ${EndIf}
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "LinkPrevious"
  ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "LinkPreviousName"
  ReadRegStr $3 HKCU "${UNINSTALL_KEY}" "LinkPreviousProtocol"
  ReadRegStr $4 HKCU "${UNINSTALL_KEY}" "LinkPreviousIcon"
  ReadRegStr $5 HKCU "${UNINSTALL_KEY}" "LinkPreviousCommand"
  DeleteRegKey HKCU "${LINK_KEY}"
  ${If} $1 == "other"
  ${AndIf} $5 != ""
    WriteRegStr HKCU "${LINK_KEY}" "" $2
    ${If} $3 == 1
      WriteRegStr HKCU "${LINK_KEY}" "URL Protocol" ""
    ${EndIf}
    ${If} $4 != ""
      WriteRegStr HKCU "${LINK_KEY}\DefaultIcon" "" $4
    ${EndIf}
    WriteRegStr HKCU "${LINK_KEY}\shell\open\command" "" $5
    !insertmacro LOG "monero: links given back to $5"
  ${EndIf}
FunctionEnd

Section "Remove"
  ; This folder, whatever /D= said.
  StrCpy $INSTDIR $EXEDIR
  ; Kestran may have been started while the page was open.
  Call RefuseWhileRunning
  StrCpy $Failed 0
  FileOpen $R1 "$INSTDIR\${FILE_LIST}" r
  FileRead $R1 $1  ; the header
  ${Do}
    ClearErrors
    FileRead $R1 $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${TrimNewLines} $1 $1
    Call IsPlainName
    ${If} $0 == 1
      Call DeleteListed
    ${ElseIf} $1 != ""
      !insertmacro LOG "Not a file of this folder, left alone: $1"
    ${EndIf}
  ${Loop}
  FileClose $R1

  ; The entry, the shortcut and the link handler only while they are this
  ; folder's (a stray copy of the folder has none of them).
  StrCpy $Parents 0
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    ReadRegDWORD $Parents HKCU "${UNINSTALL_KEY}" "CreatedParents"
    ${If} $Parents == ""
      StrCpy $Parents 0
    ${EndIf}
    Call RestoreLinkHandler
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}

  ${If} $RemoveData == 1
    RMDir /r "$LOCALAPPDATA\${APP_ID}"
    !insertmacro LOG "Removed the wallet session in $LOCALAPPDATA\${APP_ID}"
  ${Else}
    !insertmacro LOG "Kept the wallet session in $LOCALAPPDATA\${APP_ID}"
  ${EndIf}

  ${If} $Failed == 1
    ; The list and the uninstaller stay, for another try.
    !insertmacro LOG "${PRODUCT} was not removed completely from $INSTDIR"
    SetErrorLevel ${EXIT_FAILED}
    Return
  ${EndIf}
  Delete "$INSTDIR\${FILE_LIST}"

  ; The running file out of the folder, where Windows allows it (the same
  ; drive as %TEMP%); else it and the folder go right after the exit. The
  ; working folder, which the clean-up copy inherits, is not the folder.
  SetOutPath "$TEMP"
  System::Call 'kernel32::GetCurrentProcessId() i.r0'
  StrCpy $Cleanup "$TEMP\${PRODUCT}-uninstall-$0.exe"
  System::Call 'kernel32::MoveFileExW(w "$EXEPATH", w "$Cleanup", i 0) i.r1'
  ${If} $1 != 0
    StrCpy $CleanupFolder 0
    RMDir "$INSTDIR"
    Push $INSTDIR
    Push $Parents
    Call RemoveParents
  ${Else}
    StrCpy $Cleanup "$EXEPATH"
    StrCpy $CleanupFolder 1
  ${EndIf}
  !insertmacro LOG "Uninstalled ${PRODUCT} from $INSTDIR"
SectionEnd

; Starts the copy that deletes this program's file after its exit: made in
; %TEMP% and opened to be deleted when its last handle closes, which is when
; the copy itself has ended.
Function .onInstSuccess
  ${If} $Cleanup == ""
    Return
  ${EndIf}
  System::Call 'kernel32::GetCurrentProcessId() i.r0'
  StrCpy $2 "$TEMP\${PRODUCT}-cleanup-$0.exe"
  ClearErrors
  CopyFiles /SILENT "$Cleanup" "$2"
  ; DELETE, shared read/write/delete, open existing, delete on close.
  System::Call 'kernel32::CreateFileW(w "$2", i 0x10000, i 7, p 0, i 3, i 0x04000000, p 0) p.r3'
  ${If} $CleanupFolder == 1
    Exec '"$2" /S /CLEANUP /PID=$0 /RMDIR=$Parents /FILE=$Cleanup'
  ${Else}
    Exec '"$2" /S /CLEANUP /PID=$0 /FILE=$Cleanup'
  ${EndIf}
  System::Call 'kernel32::CloseHandle(p r3)'
FunctionEnd
