#!/usr/bin/env bash
# The layer check itself: on a small tree it names each include that points
# the wrong way, and passes a tree without one.
set -euo pipefail
check=$(dirname "$0")/check_layers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{cipher,protect,document,cli,app,ui/dialogs,ui/editor,ui/odd}
printf '#include "cipher/Line.h"\n#include <string>\n' >"$tree/cipher/Line.cpp"
printf '#include "cipher/Line.h"\n#include "protect/Age.h"\n' >"$tree/document/Run.cpp"
printf '#include "document/Run.h"\n#include "SigiloBuild.h"\n' >"$tree/cli/Main.cpp"
printf '#include "ui/dialogs/Box.h"\n#include "ui/Pictures.h"\n' >"$tree/ui/editor/Memo.cpp"
printf '#include "ui/Unit1.h"\n#include "ui/editor/Memo.h"\n' >"$tree/app/Project1.cpp"
out=$(bash "$check" "$tree") || { echo "a clean tree failed:"; echo "$out"; exit 1; }

printf '#include "document/Run.h"\n' >>"$tree/cipher/Line.cpp"
printf '  #  include <QString>\n' >"$tree/protect/Age.cpp"
printf '#include "ui/Unit1.h"\n' >"$tree/ui/dialogs/Box.cpp"
printf '#include "ui/editor/Memo.h"\n' >"$tree/ui/dialogs/Box.h"
printf '#include "ui/dialogs/Box.h"\n' >"$tree/ui/odd/Odd.cpp"
printf '#include "ui/Unit1.h"\n' >"$tree/cli/Gui.cpp"
status=0
out=$(bash "$check" "$tree") || status=$?
echo "$out"
[ "$status" -ne 0 ] || { echo "the check passed a tree with wrong includes"; exit 1; }
for want in 'cipher/Line.cpp:3: includes "document/Run.h"' 'protect/Age.cpp:1: includes <QString>, Qt' \
            'ui/dialogs/Box.cpp:1: includes "ui/Unit1.h"' 'ui/dialogs/Box.h:1: includes "ui/editor/Memo.h"' \
            'ui/odd: a folder of code that has no line' 'cli/Gui.cpp:1: includes "ui/Unit1.h"'; do
  grep -qF "$want" <<<"$out" || { echo "not named: $want"; exit 1; }
done
[ "$(grep -c . <<<"$out")" -eq 6 ] || { echo "expected six findings"; exit 1; }
echo "the check names each wrong include"
