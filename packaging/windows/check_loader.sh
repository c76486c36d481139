#!/usr/bin/env bash
# Checks that WebView2Loader.dll is Microsoft's file as the pinned SDK package
# holds it: its SHA-256 is the one recorded with the pin, and it carries
# Microsoft's Authenticode signature over exactly these bytes. (The chain up
# to Microsoft's code-signing root is not checked: that root is not among the
# system's CA certificates.)
#
# Usage: check_loader.sh <WebView2Loader.dll> <expected SHA-256, hex>
set -euo pipefail
dll=$1 expected=${2,,}
actual=$(sha256sum "$dll" | cut -d' ' -f1)
if [[ "$actual" != "$expected" ]]; then
  echo "check_loader.sh: $dll has SHA-256 $actual, not the pinned package's $expected" >&2
  exit 1
fi
report=$(timeout 120 osslsigncode verify -in "$dll" 2>&1 || true)
current=$(sed -n 's/^Current message digest *: *\([0-9A-F]*\).*/\1/p' <<<"$report" | head -n1)
calculated=$(sed -n 's/^Calculated message digest *: *\([0-9A-F]*\).*/\1/p' <<<"$report" | head -n1)
signer=$(grep -m1 -A3 'Signer #0:' <<<"$report" || true)
if [[ -z "$current" || "$current" != "$calculated" ]]; then
  echo "check_loader.sh: $dll is unsigned or its signature does not cover its bytes" >&2
  exit 1
fi
if ! grep -q 'Subject: .*/O=Microsoft Corporation/CN=Microsoft Corporation$' <<<"$signer" ||
   ! grep -q 'Issuer : .*/O=Microsoft Corporation/CN=Microsoft Code Signing PCA' <<<"$signer"; then
  echo "check_loader.sh: $dll is not signed by Microsoft:" >&2
  echo "$signer" >&2
  exit 1
fi
echo "check_loader.sh: WebView2Loader.dll is the pinned package's, signed by Microsoft"
