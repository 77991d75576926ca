#!/usr/bin/env bash
# Whether a changelog (as text) holds a commit's summary, however its lines
# were wrapped.
#   changelog_has.sh CHANGELOG SUMMARY
set -euo pipefail
tr -s '\n ' '  ' <"$1" | grep -qF -- "$(tr -s ' ' <<<"$2" | cut -c1-60)" ||
  { echo "the changelog lacks the commit: $2"; exit 1; }
