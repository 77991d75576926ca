#!/usr/bin/env bash
# Drives the installed sigilo in a real X server with synthetic key events:
# types a message, finds, goes to a line and edits there by keys (Ctrl+B, F3,
# Ctrl+T), enciphers it with Ctrl+E, saves it with Ctrl+G through the
# real save dialog, then deciphers the file with sigilo-cli and compares.
# Then opens the file at start (sigilo FILE), and dropped from another
# program's drag, as a file manager's; and a UTF-8 file through Archivo >
# Abrir como UTF-8 by its keys. First, how the window starts (below).
#   e2e_xvfb.sh PREFIX SHOTS-DIR GRAB-HELPER VERSION DRAG-HELPER BUILD-TREE-LAUNCHER
set -euo pipefail
prefix=$1
shots=$2
grab=$3
version=$4
drag=$5
build_launcher=$6

if [ -z "${SIGILO_E2E_INNER:-}" ]; then
  export SIGILO_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
sigilo_pid=
cleanup() {
  [ -n "$sigilo_pid" ] && kill "$sigilo_pid" 2>/dev/null || true
  [ -n "${drag_pid:-}" ] && kill "$drag_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
drag_pid=
export HOME=$work XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb
# No bus of the machine's.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$shots"

# Waits for a window whose whole title is $1 and gives its id.
window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "no window titled '$1' appeared" >&2
  return 1
}
focus() {
  xdotool windowfocus --sync "$1"
  sleep 0.3
}
# Ctrl+G, the path typed into the real "Guardar como" dialog, and the note answered.
save_as() {
  xdotool key ctrl+g
  local dialog note
  dialog=$(window 'Guardar como')
  focus "$dialog"
  xdotool type --delay 10 "$1"
  xdotool key Return
  note=$(window 'Sigilo')
  focus "$note"
  xdotool key Return
  sleep 0.3
}

# After an open of mensaje.txt: answers its note, deciphers, saves as
# claro.txt and compares with what was typed.
#   deciphered_after_open WHAT LOG...
deciphered_after_open() {
  local what=$1 note actual
  shift
  note=$(window 'Sigilo') || { echo "$what opened nothing:"; cat "$@"; exit 1; }
  focus "$note"
  xdotool key Return
  sleep 0.3
  focus "$main"
  xdotool key ctrl+d
  sleep 0.5
  rm -f "$work/claro.txt"
  save_as "$work/claro.txt"
  actual=$(cat "$work/claro.txt" 2>/dev/null || true)
  if [ "$actual" != "$expected" ]; then
    echo "$what did not open the file to the same text:"
    printf '%s' "$actual" | od -c | head -20
    cat "$@"
    exit 1
  fi
}

# How the window starts, from the installed launcher and from the build
# tree's (scripts/run.sh): the launcher needs no library but the C library;
# it starts the window's program with glibc's tunables that overwrite freed
# memory and the arguments given; Qt is loaded once, no library is looked for
# in the current folder, and the process is named sigilo (ps, top, pkill).
started_up() {
  local launcher=$1 trace=$work/start-up.trace tracer pid name
  # (A sanitizer build adds its runtimes.)
  readelf -d "$launcher" | grep NEEDED | grep -v -q -E '\[(libc\.so\.6|lib(a|ub)san\.so\.[0-9]+)\]' &&
    { echo "$launcher needs more than the C library:"; readelf -d "$launcher" | grep NEEDED; exit 1; }
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" && exec strace -f -qq -v -s 4096 -e trace=execve,openat -o "$trace" \
     "$launcher" --bloqueo 5 >"$work/start-up.log" 2>&1) &
  tracer=$!
  window "Sigilo v$version" >/dev/null || { cat "$work/start-up.log"; exit 1; }
  pid=$(pgrep -P "$tracer" -x sigilo || true)
  name=$(ps -o comm= -p "$(pgrep -P "$tracer" | head -n 1)" || true)
  [ -n "$pid" ] || { echo "$launcher: the window's process is named '$name', not sigilo"; exit 1; }
  pgrep -x sigilo | grep -qx "$pid" || { echo "$launcher: pgrep -x sigilo does not find $pid"; exit 1; }
  kill "$pid"
  wait "$tracer" || true
  local execs window_exec
  execs=$(grep -E "^$pid +execve\(" "$trace" | grep -c ' = 0$' || true)
  [ "$execs" -eq 2 ] || { echo "$launcher: $execs programs started, not the launcher and the window's"; grep execve "$trace"; exit 1; }
  window_exec=$(grep -E "^$pid +execve\(" "$trace" | grep ' = 0$' | tail -n 1)
  grep -q 'libexec/sigilo/sigilo", \["[^"]*", "--bloqueo", "5"\]' <<<"$window_exec" ||
    { echo "$launcher did not start the window's program with its arguments: $window_exec"; exit 1; }
  grep -q '"GLIBC_TUNABLES=\([^"]*:\)\?glibc.malloc.perturb=165:glibc.malloc.tcache_count=0"' <<<"$window_exec" ||
    { echo "$launcher started the window's program without the tunables: $window_exec"; exit 1; }
  [ "$(grep -c 'libQt6Core\.so\.6", O_RDONLY|O_CLOEXEC) = [0-9]' "$trace")" -eq 1 ] ||
    { echo "$launcher: Qt was loaded more than once"; grep 'libQt6Core' "$trace"; exit 1; }
  if grep -E 'openat\(AT_FDCWD, "[^/"]*\.so[.0-9]*"' "$trace" | head -n 3 | grep .; then
    echo "$launcher looked for libraries in the current folder"
    exit 1
  fi
  echo "$launcher: one load of Qt, the tunables set, named sigilo"
}
started_up "$prefix/bin/sigilo"
started_up "$build_launcher"


"$prefix/bin/sigilo" >"$work/sigilo.log" 2>&1 &
sigilo_pid=$!
main=$(window "Sigilo v$version") || { cat "$work/sigilo.log"; exit 1; }
focus "$main"
xdotool mousemove --window "$main" 380 300 click 1 # into the editor

lines=("Nos vemos el lunes a las ocho" "en la puerta norte del parque, 1234 & ?" "lleva el libro azul")
for i in "${!lines[@]}"; do
  [ "$i" -gt 0 ] && xdotool key Return
  xdotool type --delay 20 "${lines[$i]}"
done
sleep 0.3

# Buscar, F3 and Ir a la línea by their keys: "el" found from the start and
# closed with Escape, F3 to the next "el" (in "del"), typed over; then line 3.
xdotool key ctrl+Home
xdotool key ctrl+b
find_box=$(window 'Buscar') || { cat "$work/sigilo.log"; exit 1; }
focus "$find_box"
xdotool type --delay 20 "el"
xdotool key Return Escape
sleep 0.3
focus "$main"
xdotool key F3
xdotool type --delay 20 "EL"
xdotool key ctrl+t
line_box=$(window 'Ir a la línea') || { cat "$work/sigilo.log"; exit 1; }
focus "$line_box"
xdotool type --delay 20 "3"
xdotool key Return
sleep 0.3
focus "$main"
xdotool type --delay 20 "X"
lines[1]=${lines[1]/del/dEL}
lines[2]=X${lines[2]}
sleep 0.3
"$grab" "$main" "$shots/sigilo-typed.png"

xdotool key ctrl+e
sleep 0.5
"$grab" "$main" "$shots/sigilo-main-window.png"

save_as "$work/mensaje.txt"

[ -s "$work/mensaje.txt" ] || { echo "nothing was saved"; cat "$work/sigilo.log"; exit 1; }
if grep -q "Nos vemos" "$work/mensaje.txt"; then echo "the saved file is not enciphered"; exit 1; fi
expected=$(printf '%s\r\n%s\r\n%s' "${lines[0]}" "${lines[1]}" "${lines[2]}")
actual=$("$prefix/bin/sigilo-cli" decrypt "$work/mensaje.txt" -)
if [ "$actual" != "$expected" ]; then
  echo "deciphered text differs:"
  printf '%s' "$actual" | od -c | head -20
  exit 1
fi
echo "typed, enciphered, saved through the dialog and deciphered by sigilo-cli: same text"

# sigilo FILE opens FILE at start, as Open does: its note, then the text.
kill "$sigilo_pid" 2>/dev/null || true
wait "$sigilo_pid" 2>/dev/null || true
"$prefix/bin/sigilo" "$work/mensaje.txt" >"$work/sigilo2.log" 2>&1 &
sigilo_pid=$!
main=$(window "Sigilo v$version")
deciphered_after_open "sigilo FILE" "$work/sigilo2.log"
"$grab" "$main" "$shots/sigilo-opened-at-start.png"
echo "sigilo FILE opened the enciphered file at start; deciphered and saved: same text"

# A file dropped on the window from another program's drag opens as Open does.
kill "$sigilo_pid" 2>/dev/null || true
wait "$sigilo_pid" 2>/dev/null || true
"$prefix/bin/sigilo" >"$work/sigilo3.log" 2>&1 &
sigilo_pid=$!
main=$(window "Sigilo v$version")
"$drag" "$work/mensaje.txt" >"$work/drag.log" 2>&1 &
drag_pid=$!
source=$(window 'arrastre')
eval "$(xdotool getwindowgeometry --shell "$main")"
target_x=$((X + 380)) target_y=$((Y + 300))
xdotool mousemove --window "$source" 60 40 mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((60 + (target_x - 60) * step / 8)) $((40 + (target_y - 40) * step / 8))
  sleep 0.1
done
xdotool mouseup 1
wait "$drag_pid" || true
drag_pid=
deciphered_after_open "the drop" "$work/drag.log" "$work/sigilo3.log"
echo "a file dropped from another program's drag opened; deciphered and saved: same text"

# Archivo > Abrir como UTF-8 by its keys (Alt+A, U) opens a UTF-8 file with
# LF ends as UTF-8, and Guardar writes back the same bytes (as Windows-1252,
# the ends would be CR LF and the characters others).
kill "$sigilo_pid" 2>/dev/null || true
wait "$sigilo_pid" 2>/dev/null || true
printf 'El a\xc3\xb1o que viene \xf0\x9f\x98\x80\ncig\xc3\xbc\x65\xc3\xb1\x61 \xe2\x82\xac \xe4\xb8\xad\n' >"$work/nota.txt"
"$prefix/bin/sigilo" >"$work/sigilo4.log" 2>&1 &
sigilo_pid=$!
main=$(window "Sigilo v$version") || { cat "$work/sigilo4.log"; exit 1; }
focus "$main"
xdotool key alt+a
sleep 0.3
xdotool key u
dialog=$(window 'Abrir como UTF-8') || { cat "$work/sigilo4.log"; exit 1; }
focus "$dialog"
xdotool type --delay 10 "$work/nota.txt"
xdotool key Return
note=$(window 'Sigilo') || { echo "Abrir como UTF-8 opened nothing:"; cat "$work/sigilo4.log"; exit 1; }
focus "$note"
xdotool key Return
sleep 0.3
focus "$main"
"$grab" "$main" "$shots/sigilo-utf8.png"
save_as "$work/nota-copia.txt"
if ! cmp -s "$work/nota.txt" "$work/nota-copia.txt"; then
  echo "the UTF-8 file opened through Abrir como UTF-8 was not saved back the same:"
  od -c "$work/nota-copia.txt" | head -10
  cat "$work/sigilo4.log"
  exit 1
fi
echo "a UTF-8 file opened through Archivo > Abrir como UTF-8 by keys; saved: the same bytes"
