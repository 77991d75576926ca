#!/usr/bin/env bash
# Writes the package's changelog (a native Debian package's, gzipped) from
# the history: for each release, newest first, the summary line of every
# commit in it, and the date of its newest. A release begins with the commit
# that set its version in the top CMakeLists.txt. OUTPUT is rewritten only
# when the text changed.
#   changelog.sh SOURCE-DIR VERSION "NAME <ADDRESS>" OUTPUT
set -euo pipefail
source=$1
version=$2
maintainer=$3
output=$4
text=$(mktemp)
trap 'rm -f "$text" "$text.gz"' EXIT

# entry VERSION DATE SUMMARY...: one release's entry.
entry() {
  local release=$1 date=$2
  shift 2
  [ -s "$text" ] && printf '\n'
  printf 'sigilo (%s) unstable; urgency=medium\n\n' "$release"
  # Each summary a bullet, wrapped at 78 columns.
  printf '%s\n' "$@" | awk '{
    n = split($0, words, " "); line = "  *"; blank = 1
    for (i = 1; i <= n; i++) {
      if (!blank && length(line) + 1 + length(words[i]) > 78) { print line; line = "   " }
      line = line " " words[i]; blank = 0
    }
    print line
  }'
  printf '\n -- %s  %s\n' "$maintainer" "$date"
}

# The version CMakeLists.txt sets at a commit.
version_at() {
  git -C "$source" show "$1:CMakeLists.txt" | sed -n 's/^project(Sigilo VERSION \([0-9.]*\).*/\1/p'
}

if commits=$(git -C "$source" log --no-merges --format='%H%x09%aD%x09%s' 2>/dev/null) && [ -n "$commits" ]; then
  # The commits that set a version, and the version each set.
  declare -A sets
  while read -r hash; do
    sets[$hash]=$(version_at "$hash")
  done < <(git -C "$source" log --format=%H -G'Sigilo VERSION [0-9]' -- CMakeLists.txt)
  # Newest first: a release's commits come before the one that set its version.
  summaries=() newest=
  while IFS=$'\t' read -r hash date summary; do
    [ ${#summaries[@]} -eq 0 ] && newest=$date
    summaries+=("$summary")
    if [ -n "${sets[$hash]:-}" ]; then
      entry "${sets[$hash]}" "$newest" "${summaries[@]}" >>"$text"
      summaries=()
    fi
  done <<<"$commits"
  # Commits older than the first version set (a shallow history): of the
  # version the oldest of them has.
  if [ ${#summaries[@]} -gt 0 ]; then
    oldest=$(version_at "$hash")
    entry "${oldest:-$version}" "$newest" "${summaries[@]}" >>"$text"
  fi
else
  entry "$version" "$(date -R -u)" "Built from a source tree without its history." >"$text"
fi

gzip -9nc "$text" >"$text.gz"
cmp -s "$text.gz" "$output" || mv "$text.gz" "$output"
