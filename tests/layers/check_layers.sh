#!/usr/bin/env bash
# Each folder of the program includes only its own headers and the layers
# below it; the pure layers include no Qt. Usage: check_layers.sh [ROOT]
# Prints every include that points the wrong way and fails if there is one.
set -uo pipefail
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2

# folder: the folders its files may include, besides itself. A folder of
# code missing from this table fails the check, so a new one gets its line.
declare -A below=(
  [cipher]=""
  [protect]=""
  [document]="cipher protect"
  [cli]="document protect cipher"
  [ui/dialogs]="ui document protect cipher"
  [ui/editor]="ui/dialogs ui document protect cipher"
  [ui/document]="ui/dialogs ui document protect cipher"
  [ui/lock]="ui/document ui/editor ui/dialogs ui document protect cipher"
  [ui]="ui/* document protect cipher"
  [app]="ui ui/* document protect cipher"
)
# No Qt in these.
pure="cipher protect document cli"
# The windows themselves (and the application's set-up), which only the top
# of ui/ and app/ may include.
windows='^ui/(Unit[0-9][A-Za-z]*|AppSetup)\.h$'

status=0
complain() { echo "$1"; status=1; }

folders=$(find cipher protect document cli ui app -name '*.h' -o -name '*.cpp' 2>/dev/null |
          xargs -r -n1 dirname | sort -u)
for folder in $folders; do
  if [ -z "${below[$folder]+set}" ]; then
    complain "$folder: a folder of code that has no line in tests/layers/check_layers.sh"
    continue
  fi
  allowed=("$folder" ${below[$folder]})
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$file" ] || continue
    while IFS=: read -r line target; do
      # Generated headers (the version, moc output) have no folder.
      [[ "$target" == */* ]] || continue
      target_dir=${target%/*}
      ok=0
      for a in "${allowed[@]}"; do
        # shellcheck disable=SC2053 # a pattern: ui/* is any folder under ui/
        if [[ "$target_dir" == $a ]]; then ok=1; break; fi
      done
      if [ "$ok" -eq 1 ] && [[ "$target" =~ $windows ]] && [ "$folder" != ui ] && [ "$folder" != app ]; then
        ok=0
      fi
      [ "$ok" -eq 1 ] || complain "$file:$line: includes \"$target\", which $folder may not"
    done < <(grep -n -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$file" |
             sed -E 's/^([0-9]+):.*"([^"]+)"$/\1:\2/')
  done
  for p in $pure; do
    [ "$folder" = "$p" ] || continue
    while IFS=: read -r file line header; do
      complain "$folder/$file:$line: includes $header, Qt in a folder without Qt"
    done < <(cd "$folder" && grep -n -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q[^>]*>' -- *.h *.cpp 2>/dev/null |
             sed -E 's/^([^:]+):([0-9]+):.*(<[^>]+>)$/\1:\2:\3/')
  done
done
[ "$status" -eq 0 ] && echo "every include points down"
exit "$status"
