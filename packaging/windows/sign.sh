#!/usr/bin/env bash
# Signs Windows program files in place with Authenticode (osslsigncode,
# SHA-256), time-stamped (RFC 3161) where a time-stamp server is given, and
# verifies each signature; fails, leaving the file unsigned, when either
# step fails. A file whose signature already verifies is left as it is.
#
# Usage: sign.sh <file.exe>...
#        sign.sh --print-command <file.exe>   (prints the signing command, runs nothing)
# The certificate, from the environment (the release's, never committed):
#   a key in hardware (a PKCS#11 token, as code-signing keys are kept now):
#     KESTRAN_SIGN_PKCS11_MODULE   the token's PKCS#11 module (…/opensc-pkcs11.so, …)
#     KESTRAN_SIGN_PKCS11_ENGINE   the OpenSSL engine that talks to it (optional;
#                                  osslsigncode finds Debian's libengine-pkcs11-openssl)
#     KESTRAN_SIGN_KEY             the key on the token (a pkcs11: URI or its id)
#     KESTRAN_SIGN_CERT            the certificate chain (PEM), or
#     KESTRAN_SIGN_PKCS11_CERT     the certificate on the token (a pkcs11: URI or id)
#     KESTRAN_SIGN_PASSWORD_FILE   the token's PIN (optional; else the module asks)
#   or a key file:
#     KESTRAN_SIGN_PKCS12          a PKCS#12 file with certificate and key, or
#     KESTRAN_SIGN_CERT, KESTRAN_SIGN_KEY   the certificate chain and its key (PEM)
#     KESTRAN_SIGN_PASSWORD_FILE   the key's or PKCS#12 file's password (optional)
#   and for either:
#     KESTRAN_SIGN_TIMESTAMP_URL   an RFC 3161 time-stamp server (optional; a
#                                  release should have one)
#     KESTRAN_SIGN_CAFILE          the roots the signature (and the time stamp)
#                                  is verified against (default: the system's CA bundle)
set -euo pipefail
print_only=false
if [[ "${1:-}" == "--print-command" ]]; then
  print_only=true
  shift
fi
(($#)) || { echo "usage: sign.sh [--print-command] <file.exe>..." >&2; exit 2; }

args=(-h sha256 -n "Kestran" -i "https://kestran.app")
if [[ -n "${KESTRAN_SIGN_PKCS11_MODULE:-}" ]]; then
  [[ -n "${KESTRAN_SIGN_KEY:-}" ]] || {
    echo "sign.sh: KESTRAN_SIGN_PKCS11_MODULE needs KESTRAN_SIGN_KEY (the key on the token)" >&2
    exit 1
  }
  [[ -n "${KESTRAN_SIGN_PKCS11_ENGINE:-}" ]] && args+=(-pkcs11engine "$KESTRAN_SIGN_PKCS11_ENGINE")
  args+=(-pkcs11module "$KESTRAN_SIGN_PKCS11_MODULE")
  if [[ -n "${KESTRAN_SIGN_PKCS11_CERT:-}" ]]; then
    args+=(-pkcs11cert "$KESTRAN_SIGN_PKCS11_CERT")
  elif [[ -n "${KESTRAN_SIGN_CERT:-}" ]]; then
    args+=(-certs "$KESTRAN_SIGN_CERT")
  else
    echo "sign.sh: give the certificate: KESTRAN_SIGN_CERT (PEM) or KESTRAN_SIGN_PKCS11_CERT" >&2
    exit 1
  fi
  args+=(-key "$KESTRAN_SIGN_KEY")
elif [[ -n "${KESTRAN_SIGN_PKCS12:-}" ]]; then
  args+=(-pkcs12 "$KESTRAN_SIGN_PKCS12")
elif [[ -n "${KESTRAN_SIGN_CERT:-}" && -n "${KESTRAN_SIGN_KEY:-}" ]]; then
  args+=(-certs "$KESTRAN_SIGN_CERT" -key "$KESTRAN_SIGN_KEY")
else
  echo "sign.sh: no certificate given (KESTRAN_SIGN_PKCS11_MODULE with its key," \
       "KESTRAN_SIGN_PKCS12, or KESTRAN_SIGN_CERT and KESTRAN_SIGN_KEY)" >&2
  exit 1
fi
[[ -n "${KESTRAN_SIGN_PASSWORD_FILE:-}" ]] && args+=(-readpass "$KESTRAN_SIGN_PASSWORD_FILE")
[[ -n "${KESTRAN_SIGN_TIMESTAMP_URL:-}" ]] && args+=(-ts "$KESTRAN_SIGN_TIMESTAMP_URL")
cafile=${KESTRAN_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}
verify=(-CAfile "$cafile")
[[ -n "${KESTRAN_SIGN_TIMESTAMP_URL:-}" ]] && verify+=(-TSA-CAfile "$cafile")

if $print_only; then
  for file in "$@"; do
    printf '%q ' osslsigncode sign "${args[@]}" -in "$file" -out "$file.signing"
    echo
  done
  exit 0
fi

for file in "$@"; do
  if timeout 120 osslsigncode verify "${verify[@]}" -in "$file" >"$file.verify.log" 2>&1 &&
     { [[ -z "${KESTRAN_SIGN_TIMESTAMP_URL:-}" ]] ||
       grep -q "Timestamp Server Signature verification: ok" "$file.verify.log"; }; then
    rm -f "$file.verify.log"
    echo "sign.sh: $(basename "$file") is signed already"
    continue
  fi
  rm -f "$file.verify.log"
  signed="$file.signing"
  rm -f "$signed"
  if ! timeout 300 osslsigncode sign "${args[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign.sh: signing $file failed" >&2
    exit 1
  fi
  if ! timeout 120 osslsigncode verify "${verify[@]}" -in "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign.sh: the signature of $file does not verify against $cafile" >&2
    exit 1
  fi
  # osslsigncode accepts a signature whose time stamp fails (it then checks
  # the certificate at the present time): a release's must hold.
  if [[ -n "${KESTRAN_SIGN_TIMESTAMP_URL:-}" ]] &&
     ! grep -q "Timestamp Server Signature verification: ok" "$signed.log"; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign.sh: the time stamp of $file does not verify against $cafile" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv -f "$signed" "$file"
  echo "sign.sh: signed and verified $(basename "$file")"
done
