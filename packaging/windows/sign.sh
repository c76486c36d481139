#!/usr/bin/env bash
# Signs one Windows program file in place with Authenticode (osslsigncode),
# time-stamped where a time-stamp server is given, and verifies the
# signature; fails, leaving the file unsigned, when either step fails.
#
# Usage: sign.sh <file.exe>
# The certificate, from the environment (the release's, never committed):
#   KESTRAN_SIGN_PKCS12          a PKCS#12 file with certificate and key, or
#   KESTRAN_SIGN_CERT, KESTRAN_SIGN_KEY   the certificate chain and its key (PEM)
#   KESTRAN_SIGN_PASSWORD_FILE   the key's or PKCS#12 file's password (optional)
#   KESTRAN_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (optional)
#   KESTRAN_SIGN_CAFILE          the roots the signature is verified against
#                                (default: the system's CA bundle)
set -euo pipefail
file=$1
args=(-h sha256 -n "Kestran" -i "https://kestran.app")
if [[ -n "${KESTRAN_SIGN_PKCS12:-}" ]]; then
  args+=(-pkcs12 "$KESTRAN_SIGN_PKCS12")
elif [[ -n "${KESTRAN_SIGN_CERT:-}" && -n "${KESTRAN_SIGN_KEY:-}" ]]; then
  args+=(-certs "$KESTRAN_SIGN_CERT" -key "$KESTRAN_SIGN_KEY")
else
  echo "sign.sh: no certificate given (KESTRAN_SIGN_PKCS12, or KESTRAN_SIGN_CERT and KESTRAN_SIGN_KEY)" >&2
  exit 1
fi
[[ -n "${KESTRAN_SIGN_PASSWORD_FILE:-}" ]] && args+=(-readpass "$KESTRAN_SIGN_PASSWORD_FILE")
[[ -n "${KESTRAN_SIGN_TIMESTAMP_URL:-}" ]] && args+=(-ts "$KESTRAN_SIGN_TIMESTAMP_URL")
cafile=${KESTRAN_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}

signed="$file.signing"
rm -f "$signed"
if ! timeout 120 osslsigncode sign "${args[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
  cat "$signed.log" >&2
  rm -f "$signed" "$signed.log"
  echo "sign.sh: signing $file failed" >&2
  exit 1
fi
verify=(-CAfile "$cafile")
[[ -n "${KESTRAN_SIGN_TIMESTAMP_URL:-}" ]] && verify+=(-TSA-CAfile "$cafile")
if ! timeout 120 osslsigncode verify "${verify[@]}" -in "$signed" >"$signed.log" 2>&1; then
  cat "$signed.log" >&2
  rm -f "$signed" "$signed.log"
  echo "sign.sh: the signature of $file does not verify against $cafile" >&2
  exit 1
fi
rm -f "$signed.log"
mv -f "$signed" "$file"
echo "sign.sh: signed and verified $(basename "$file")"
