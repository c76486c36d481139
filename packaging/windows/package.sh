#!/usr/bin/env bash
# Makes the installer from a staged program folder, the release path the
# build and the signing test share: checks Microsoft's WebView2Loader.dll,
# makes the uninstaller (uninstall.nsi, beside the installer script) and
# then the installer that installs it, and signs kestran.exe, the
# uninstaller and setup.exe when a certificate is given (see sign.sh);
# otherwise it builds them unsigned and says so.
#
# Usage: package.sh <stage folder> <setup.exe> <kestran.nsi> <loader SHA-256>
#                   [makensis defines (-DNAME=value)...]
# The uninstaller is left beside setup.exe as <setup>-uninstall.exe.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=$1 setup=$2 script=$3 loader_sha256=$4
shift 4
uninstaller="${setup%.exe}-uninstall.exe"

"$here/check_loader.sh" "$stage/WebView2Loader.dll" "$loader_sha256"

signing=false
if [[ -n "${KESTRAN_SIGN_PKCS12:-}" || -n "${KESTRAN_SIGN_CERT:-}" ||
      -n "${KESTRAN_SIGN_PKCS11_MODULE:-}" ]]; then
  signing=true
  "$here/sign.sh" "$stage/kestran.exe"
else
  echo "package.sh: no certificate given (see sign.sh):" \
       "kestran.exe, the uninstaller and $(basename "$setup") are unsigned"
fi
timeout 600 makensis -V2 -NOCD "$@" "-DOUTFILE=$uninstaller" "$(dirname "$script")/uninstall.nsi"
if $signing; then
  "$here/sign.sh" "$uninstaller"
fi
timeout 600 makensis -V2 -NOCD "$@" "-DSTAGE=$stage" "-DUNINSTALLER=$uninstaller" \
  "-DOUTFILE=$setup" "$script"
if $signing; then
  "$here/sign.sh" "$setup"
fi
