#!/usr/bin/env bash
# The installed kind of run: sigilo-cli as an ordinary user (setpriv) under
# a limit on locked memory (prlimit). With no room, it says once that the
# memory could not be locked and does its work; with 64 KiB, the secrets
# fit and nothing is said.
#   locked_memory.sh SIGILO-CLI
set -euo pipefail
cli=$1
# AddressSanitizer's mlock locks nothing and always succeeds.
if ldd "$cli" | grep -q libasan; then echo "skipped under AddressSanitizer"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"
fail() { echo "$*"; exit 1; }
as_nobody() { # LIMIT COMMAND...
  local limit=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    prlimit --memlock="$limit:$limit" setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all -- "$@"
  else
    prlimit --memlock="$limit:$limit" "$@"
  fi
}

echo 'una frase' > pw
head -c 300000 /dev/urandom > plain
"$cli" protect --password-file pw --work-factor 10 plain doc.age
"$cli" keygen -o key.txt 2>/dev/null
"$cli" protect -r "$("$cli" recipient key.txt)" plain for-key.age
chmod 644 key.txt # for nobody, in this test only

for limit in 0 65536; do
  expected=$([ "$limit" -eq 0 ] && echo 1 || echo 0)
  for run in "unprotect --password-file pw doc.age -" "unprotect -i key.txt for-key.age -" \
             "protect --password-file pw --work-factor 10 plain -"; do
    # shellcheck disable=SC2086 # the words of the run
    as_nobody "$limit" "$cli" $run > out 2> err || fail "$run under $limit failed: $(cat err)"
    said=$(grep -c "no se ha podido bloquear la memoria" err || true)
    [ "$said" -eq "$expected" ] || fail "$run under $limit: said $said times: $(cat err)"
    case $run in unprotect*) cmp -s plain out || fail "$run under $limit gave another file" ;; esac
  done
  echo "limit $limit: said $expected time(s), the work done"
done
echo "locked memory: passed"
