; What the installer (kestran.nsi) and the uninstaller (uninstall.nsi) share:
; the names, keys and exit statuses, the log, and the running-copy check.

Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
; Sharp text at every display scale, and the Windows versions it knows.
ManifestDPIAware true
ManifestSupportedOS all

!define PRODUCT "Kestran"
; The publisher as the product spells its name.
!define PUBLISHER "Kestran"
!define COPYRIGHT "Copyright (c) 2026 The Kestran developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestran"
; The user's own handler of monero: links (no elevation: HKCU's classes).
!define LINK_KEY "Software\Classes\monero"
; The program's identifier: its instance lock is Local\<identifier>.instance
; and its data folder %LOCALAPPDATA%\<identifier>.
!define APP_ID "app.kestran.wallet"
!define INSTANCE_LOCK "Local\${APP_ID}.instance"
; The list of the files an install put in its folder, written into that
; folder; the uninstaller removes these names and nothing else.
!define FILE_LIST "installed-files.txt"
!define FILE_LIST_HEADER "Kestran installed files"
; The log in %TEMP%; past LOG_LIMIT bytes it is moved to LOG_OLD (one
; earlier generation kept) and started again.
!define LOG_FILE "${PRODUCT}-setup.log"
!define LOG_OLD "${PRODUCT}-setup.old.log"
!define LOG_LIMIT 32768

; Exit statuses (docs/windows.md lists them).
!define EXIT_DONE 0
!define EXIT_CANCELLED 1
!define EXIT_FAILED 2
!define EXIT_RUNNING 3
!define EXIT_NOT_INSTALLED 4
!define EXIT_DOWNGRADE 5
!define EXIT_BAD_FOLDER 6

Unicode true
Var LogHandle

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"

; Shows `text` in the details and appends it to the log in %TEMP%.
!macro LOG text
  DetailPrint "${text}"
  Push "${text}"
  Call AppendLog
!macroend

Function AppendLog
  Exch $0
  Push $1
  ClearErrors
  FileOpen $LogHandle "$TEMP\${LOG_FILE}" a
  ${IfNot} ${Errors}
    FileSeek $LogHandle 0 END $1
    ${If} $1 > ${LOG_LIMIT}
      FileClose $LogHandle
      Delete "$TEMP\${LOG_OLD}"
      Rename "$TEMP\${LOG_FILE}" "$TEMP\${LOG_OLD}"
      ClearErrors
      FileOpen $LogHandle "$TEMP\${LOG_FILE}" w
    ${EndIf}
    ${IfNot} ${Errors}
      FileWrite $LogHandle "$0$\r$\n"
      FileClose $LogHandle
    ${EndIf}
  ${EndIf}
  ClearErrors
  Pop $1
  Pop $0
FunctionEnd

; Waits until Kestran is closed (the user chooses Retry) or gives up (Cancel,
; or any silent run) with EXIT_RUNNING: replacing or removing the program's
; files under a running copy would leave it half-replaced.
!macro REFUSE_WHILE_RUNNING what
Function RefuseWhileRunning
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

; The version record of the program file being made.
!macro VERSION_RECORD description
  VIProductVersion "${VERSION}.0"
  VIFileVersion "${VERSION}.0"
  VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
  VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
  VIAddVersionKey /LANG=1033 "FileDescription" "${description}"
  VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
  VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"
!macroend

; The pictures (installer_bitmaps.py, in the folder PICTURES) for the
; display's scale: 200 % from 192 DPI, 150 % from 144 DPI, else 100 %; each
; shown at its own size, never stretched. `wizard` 1: the welcome and finish
; pages' picture too. Called when the window is made (MUI's GUI init).
!macro PICTURES wizard
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${PICTURES}/header-100.bmp"
!define MUI_HEADERIMAGE_BITMAP_STRETCH NoStretchNoCropNoAlign
!if ${wizard} == 1
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURES}/welcome-100.bmp"
  !define MUI_WELCOMEFINISHPAGE_BITMAP_STRETCH NoStretchNoCrop
!endif
!define MUI_CUSTOMFUNCTION_GUIINIT PicturesForScale
Function PicturesForScale
  System::Call 'user32::GetDpiForWindow(p $HWNDPARENT) i.r0'
  ${If} $0 < 96  ; Windows before 10 (1607): the system's DPI
    System::Call 'user32::GetDC(p 0) p.r1'
    System::Call 'gdi32::GetDeviceCaps(p r1, i 88) i.r0'
    System::Call 'user32::ReleaseDC(p 0, p r1)'
  ${EndIf}
  ${If} $0 >= 192
    !insertmacro PICTURES_AT 200 ${wizard}
  ${ElseIf} $0 >= 144
    !insertmacro PICTURES_AT 150 ${wizard}
  ${EndIf}
FunctionEnd
!macroend

!macro PICTURES_AT scale wizard
  !if ${wizard} == 1
    File "/oname=$PLUGINSDIR\modern-wizard.bmp" "${PICTURES}/welcome-${scale}.bmp"
  !endif
  File "/oname=$PLUGINSDIR\modern-header.bmp" "${PICTURES}/header-${scale}.bmp"
  SetBrandingImage /IMGID=1046 "$PLUGINSDIR\modern-header.bmp"
  !insertmacro LOG "Pictures for ${scale} % display scale"
!macroend
