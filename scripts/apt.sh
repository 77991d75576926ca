# apt_get ARGS...: apt-get without questions, through sudo when not root.
# Sourced by setup.sh and package.sh.
apt_get() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}
