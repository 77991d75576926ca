# shellcheck shell=bash
# Sourced by the tests that run age: a scratch folder to work in, gone at
# exit; the passphrase they use, also in ./pw; and on_tty COMMAND..., which
# runs the command on a terminal and types the passphrase at every prompt
# for one (age reads a passphrase only from a terminal).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
passphrase='cigüeña ñandú 42'
printf '%s\n' "$passphrase" > pw

cat > "$work/tty.exp" <<'TCL'
set timeout 120
set pass [lindex $argv 0]
spawn -noecho {*}[lrange $argv 1 end]
while 1 {
  expect {
    -re "(?i)(passphrase|frase de paso)" { send -- "$pass\r" }
    eof { break }
  }
}
catch wait result
exit [lindex $result 3]
TCL
on_tty() { expect "$work/tty.exp" "$passphrase" "$@" >/dev/null; }
