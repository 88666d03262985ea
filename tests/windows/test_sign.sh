#!/usr/bin/env bash
# The packages signed as a publisher signs them: scripts/windows_package.sh
# --sign with a throw-away self-signed code-signing key made here.
#   - osslsigncode verifies the program in the zip and the .msi against that
#     certificate, SHA-256; the program inside the .msi is the signed one too;
#   - the key named by TYPESABER_SIGN_KEY signs the same way;
#   - a changed byte breaks the signature (the check has teeth), the unsigned
#     program has none;
#   - a wrong password, or a time-stamp server that does not answer, ends the
#     script with a message and no package;
#   - the signed program still plays under wine: the title is drawn, a close
#     ends it.
source "$(dirname "$0")/lib.sh"
for t in osslsigncode openssl wixl msiextract unzip; do
  command -v "$t" >/dev/null || { echo "[$WT_NAME] SKIP: $t is not installed (bash scripts/setup.sh)"; exit 77; }
done
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(typesaber VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="typesaber-$version-windows-x64"
keys="$WT_TMP/keys"
mkdir "$keys"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/key.pem" -out "$keys/cert.pem" -days 2 \
  -subj "/CN=Test School Code Signing" -addext "extendedKeyUsage=codeSigning" \
  -addext "keyUsage=digitalSignature" >/dev/null 2>&1 || die "openssl could not make a key"
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/school.pfx" \
  -passout pass:s3cret || die "openssl could not make the .pfx"

# verify FILE: osslsigncode's verdict against the test's certificate.
verify() {
  osslsigncode verify -CAfile "$keys/cert.pem" -in "$1" >"$WT_TMP/verify.txt" 2>&1 &&
    grep -q "Message digest algorithm *: SHA256" "$WT_TMP/verify.txt" &&
    grep -q "Subject: /CN=Test School Code Signing" "$WT_TMP/verify.txt" &&
    grep -q "Text description: TypeSaber *$" "$WT_TMP/verify.txt"
}
# package OUT [options]: the two packages into $WT_TMP/OUT.
package() {
  local out=$1
  shift
  bash "$root/scripts/windows_package.sh" "$@" "$GAME_EXE" "$WT_TMP/$out" >"$WT_TMP/$out.log" 2>&1
}

# --- signed with --sign --------------------------------------------------------------
TYPESABER_SIGN_PASSWORD=s3cret package signed --sign "$keys/school.pfx" ||
  die "windows_package.sh --sign: $(cat "$WT_TMP/signed.log")"
mkdir "$WT_TMP/zip" "$WT_TMP/msi"
unzip -q "$WT_TMP/signed/$name.zip" -d "$WT_TMP/zip" || die "cannot unpack the signed zip"
signed_exe="$WT_TMP/zip/$name/typesaber.exe"
msi="$WT_TMP/signed/typesaber-$version-x64.msi"
if verify "$signed_exe"; then log "ok   the program in the zip: Authenticode SHA-256, verified"
else fail "the program in the zip does not verify: $(tail -n 5 "$WT_TMP/verify.txt")"; fi
if verify "$msi"; then log "ok   the .msi: Authenticode SHA-256, verified"
else fail "the .msi does not verify: $(tail -n 5 "$WT_TMP/verify.txt")"; fi
(cd "$WT_TMP/msi" && msiextract "$msi" >/dev/null 2>&1)
in_msi=$(find "$WT_TMP/msi" -name typesaber.exe | head -n 1)
[ -n "$in_msi" ] && cmp -s "$in_msi" "$signed_exe" || fail "the program in the .msi is not the signed one"

# --- the checks have teeth --------------------------------------------------------------
verify "$GAME_EXE" && fail "the unsigned program verifies"
cp "$signed_exe" "$WT_TMP/tampered.exe"
printf 'X' | dd of="$WT_TMP/tampered.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
verify "$WT_TMP/tampered.exe" && fail "a program changed after signing still verifies"

# --- signed through the environment ---------------------------------------------------------
TYPESABER_SIGN_KEY="$keys/school.pfx" TYPESABER_SIGN_PASSWORD=s3cret package by_env --msi-only ||
  fail "TYPESABER_SIGN_KEY: $(cat "$WT_TMP/by_env.log")"
verify "$WT_TMP/by_env/typesaber-$version-x64.msi" || fail "the .msi signed through TYPESABER_SIGN_KEY does not verify"

# --- errors: a message, and no package ---------------------------------------------------------
TYPESABER_SIGN_PASSWORD=wrong package wrong --sign "$keys/school.pfx" &&
  fail "a wrong password made packages"
grep -q "could not sign" "$WT_TMP/wrong.log" || fail "a wrong password: $(cat "$WT_TMP/wrong.log")"
# Nothing listens on port 9 of this machine: the time-stamp server is asked
# (so -t reaches osslsigncode) and fails.
TYPESABER_SIGN_PASSWORD=s3cret package stamp --msi-only --sign "$keys/school.pfx" -t http://127.0.0.1:9/ &&
  fail "a time-stamp server that does not answer made packages"
grep -q "could not sign" "$WT_TMP/stamp.log" || fail "a silent time-stamp server: $(cat "$WT_TMP/stamp.log")"
for out in wrong stamp; do
  ls "$WT_TMP/$out"/*.zip "$WT_TMP/$out"/*.msi >/dev/null 2>&1 && fail "a failed signing left a package in $out"
done
[ "$WT_FAILED" -eq 0 ] && log "ok   a wrong password and a silent time-stamp server end with a message, no package"

# --- the signed program plays --------------------------------------------------------------------
start_desktop
start_wine GAME "$WT_TMP/game.out" "$WT_TMP/game.err" "$signed_exe"
W=$(game_window) || die "the signed program opened no window: $(cat "$WT_TMP/game.err")"
if wait_until 20 title_drawn "$W"; then log "ok   the signed program draws its title under wine"
else fail "the signed program's title was not drawn"; fi
wmctrl -i -c "$W"
wait_exit "$GAME" 15 || fail "the signed program did not end after a close"
[ "$WT_RC" = 0 ] || fail "the signed program's exit code after a close is $WT_RC"
finish
