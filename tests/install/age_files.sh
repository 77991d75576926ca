#!/usr/bin/env bash
# Whether age files open with Sigilo as a file manager finds it, through
# xdg-mime (outside a desktop it asks File::MimeInfo): a *.age file, and files
# without the suffix that begin as age's binary or armored form, are of the
# age MIME type, whose default application is Sigilo's desktop entry. In a
# private HOME and XDG_DATA_HOME (DATA-HOME, else an empty one), so that
# nothing of this machine's user counts.
#   age_files.sh APP-ID MIME-TYPE [DATA-HOME]
set -euo pipefail
app_id=$1
type=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data_home=${3:-$work/data}
mkdir -p "$work/home" "$work/config" "$data_home"

printf 'age-encryption.org/v1\n-> scrypt c2lnaWxv 18\nc2lnaWxv\n--- c2lnaWxv\n' >"$work/carta.age"
cp "$work/carta.age" "$work/carta"
printf -- '-----BEGIN AGE ENCRYPTED FILE-----\nYWdlLWVuY3J5cHRpb24ub3JnL3YxCg==\n-----END AGE ENCRYPTED FILE-----\n' >"$work/armada"

xdg() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$data_home" xdg-mime query "$@"
}
for file in carta.age carta armada; do
  found=$(xdg filetype "$work/$file")
  [ "$found" = "$type" ] || { echo "xdg-mime takes $file for $found, not $type"; exit 1; }
done
default=$(xdg default "$type")
[ "$default" = "$app_id.desktop" ] || { echo "xdg-mime opens $type with '$default', not $app_id.desktop"; exit 1; }
echo "age files, by name and by content, open with $default"
