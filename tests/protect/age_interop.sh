#!/usr/bin/env bash
# Protected documents against Debian's age tool, both ways, binary and
# armored, at the chunk edges. age reads a passphrase only from a terminal,
# so expect types it there.
#   age_interop.sh SIGILO-CLI
set -euo pipefail
cli=$1
# shellcheck source=SCRIPTDIR/../support/age_expect.sh
source "$(dirname "$0")/../support/age_expect.sh"

for size in 0 1 65535 65536 65537 200000; do
  head -c "$size" /dev/urandom > "plain-$size"
  for armor in "" "-a"; do
    # Ours, opened by age.
    "$cli" protect --password-file pw ${armor:+--armor} --work-factor 10 "plain-$size" "ours-$size$armor.age"
    on_tty age -d -o "back-$size$armor" "ours-$size$armor.age"
    [ -e "back-$size$armor" ] || : > "back-$size$armor" # age makes no file for no bytes
    cmp "plain-$size" "back-$size$armor" || { echo "age -d changed $size bytes ($armor)"; exit 1; }
    # age's, opened by us.
    on_tty age -p $armor -o "age-$size$armor.age" "plain-$size"
    head -c 40 "age-$size$armor.age" | grep -q -e 'age-encryption.org/v1' -e 'BEGIN AGE' ||
      { echo "age wrote no file"; exit 1; }
    "$cli" unprotect --password-file pw "age-$size$armor.age" "ours-back-$size$armor"
    cmp "plain-$size" "ours-back-$size$armor" || { echo "unprotect changed $size bytes ($armor)"; exit 1; }
  done
  echo "$size bytes: both ways, binary and armored"
done

# A wrong passphrase and a damaged file, on age's own file.
echo "otra" > wrong
status=0
"$cli" unprotect --password-file wrong age-65537.age out 2>err || status=$?
[ "$status" -eq 3 ] || { echo "wrong passphrase gave status $status"; exit 1; }
head -c -1 age-65537.age > cut.age
status=0
"$cli" unprotect --password-file pw cut.age out 2>err || status=$?
[ "$status" -eq 4 ] || { echo "cut file gave status $status"; exit 1; }
[ ! -e out ] || { echo "output left after a failure"; exit 1; }
echo "age interop: passed"
