#!/usr/bin/env bash
# sigilo-cli's keys against Debian's age and age-keygen, both ways, binary
# and armored. age reads a passphrase only from a terminal, and sigilo-cli
# keygen --protect asks on one when no option gives it: expect types there.
#   keys_interop.sh SIGILO-CLI
set -euo pipefail
cli=$1
# shellcheck source=SCRIPTDIR/../support/age_expect.sh
source "$(dirname "$0")/../support/age_expect.sh"
fail() { echo "$*"; exit 1; }

recipient_of_keygen() { sed -n 's/^Destinatario: //p' "$1"; }

head -c 200000 /dev/urandom > plain

# age-keygen's identity, our file for it, opened by age.
age-keygen -o theirs.key 2>/dev/null
theirs=$(age-keygen -y theirs.key)
for armor in "" "--armor"; do
  "$cli" protect ${armor} -r "$theirs" plain "ours$armor.age"
  age -d -i theirs.key -o "back$armor" "ours$armor.age"
  cmp plain "back$armor" || fail "age -d -i changed our file ($armor)"
done
echo "sigilo-cli protect -r, age -d -i: binary and armored"

# Our identity, age's files for it (-r and -R), opened by us; age-keygen -y
# gives the recipient we printed.
"$cli" keygen -o ours.key 2> keygen.err
ours=$(recipient_of_keygen keygen.err)
[ "$(age-keygen -y ours.key)" = "$ours" ] || fail "age-keygen -y gives another recipient"
[ "$("$cli" recipient theirs.key)" = "$theirs" ] || fail "sigilo-cli recipient gives another recipient"
printf '# para mí\n%s\n' "$ours" > ours.recipients
for armor in "" "-a"; do
  age $armor -r "$ours" -o "r$armor.age" plain
  age $armor -R ours.recipients -o "R$armor.age" plain
  for f in "r$armor.age" "R$armor.age"; do
    "$cli" unprotect -i ours.key "$f" "$f.back"
    cmp plain "$f.back" || fail "sigilo-cli unprotect -i changed $f"
  done
done
echo "age -r and -R, sigilo-cli unprotect -i: binary and armored"

# A passphrase-protected identity of ours (asked twice on the terminal),
# used by age -d -i; age-keygen's protected by age -p, used by us.
for armor in "" "--armor"; do
  on_tty "$cli" keygen --protect $armor --work-factor 10 -o "sealed$armor.key"
  [ "$(stat -c %a "sealed$armor.key")" = 600 ] || fail "the protected key is not mode 0600"
  sealed=$("$cli" recipient --password-file pw "sealed$armor.key")
  "$cli" protect -r "$sealed" plain "for-sealed$armor.age"
  on_tty age -d -i "sealed$armor.key" -o "sealed-back$armor" "for-sealed$armor.age"
  cmp plain "sealed-back$armor" || fail "age -d -i with our protected key ($armor)"
done
on_tty age -p -o theirs.key.age theirs.key
"$cli" unprotect -i theirs.key.age --password-file pw ours.age sealed-theirs-back
cmp plain sealed-theirs-back || fail "sigilo-cli unprotect -i with age's protected key"
echo "passphrase-protected identities both ways"

# Three recipients in one file, each opening it alone, ours and age's.
age-keygen -o second.key 2>/dev/null
second=$(age-keygen -y second.key)
"$cli" protect -r "$theirs" -r "$second" -r "$ours" plain three.age
for key in theirs.key second.key ours.key; do
  age -d -i "$key" -o "three-$key" three.age
  cmp plain "three-$key" || fail "age -d -i $key of our file for three"
done
age -r "$theirs" -r "$second" -r "$ours" -o age-three.age plain
for key in theirs.key second.key ours.key; do
  "$cli" unprotect -i "$key" age-three.age "age-three-$key"
  cmp plain "age-three-$key" || fail "sigilo-cli unprotect -i $key of age's file for three"
done
echo "three recipients, each alone, both ways"

# Not for the key given: no match, and nothing written.
status=0
"$cli" unprotect -i second.key r.age out 2> err || status=$?
[ "$status" -eq 5 ] || fail "a file for another key gave status $status"
grep -q "Este documento no está protegido para ninguna de sus claves" err || fail "no match not said: $(cat err)"
[ ! -e out ] || fail "output left after no match"
echo "keys interop: passed"
