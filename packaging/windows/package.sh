#!/usr/bin/env bash
# Makes the installer from a staged program folder, the release path the
# build and the signing test share: checks Microsoft's WebView2Loader.dll,
# signs kestran.exe, the uninstaller and setup.exe when a certificate is
# given (see sign.sh), and otherwise builds them unsigned and says so.
#
# Usage: package.sh <stage folder> <setup.exe> <kestran.nsi> <loader SHA-256>
#                   [makensis defines (-DNAME=value)...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=$1 setup=$2 script=$3 loader_sha256=$4
shift 4

"$here/check_loader.sh" "$stage/WebView2Loader.dll" "$loader_sha256"

sign=()
if [[ -n "${KESTRAN_SIGN_PKCS12:-}" || -n "${KESTRAN_SIGN_CERT:-}" ]]; then
  "$here/sign.sh" "$stage/kestran.exe"
  sign=("-DSIGN=$here/sign.sh")
else
  echo "package.sh: no certificate given (KESTRAN_SIGN_PKCS12 or KESTRAN_SIGN_CERT):" \
       "kestran.exe, the uninstaller and $(basename "$setup") are unsigned"
fi
timeout 600 makensis -V2 -NOCD "$@" "${sign[@]}" "-DSTAGE=$stage" "-DOUTFILE=$setup" "$script"
if ((${#sign[@]})); then
  "$here/sign.sh" "$setup"
fi
