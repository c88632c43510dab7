# Sourced by the package checks: `validate_desktop ENTRY` runs desktop-file-validate on ENTRY and
# answers whether it is clean. Debian 12's desktop-file-validate (0.26) predates version 1.5 of the
# desktop entry format and calls its SingleMainWindow key unknown; that one message is left out
# there, every other message counts.
# shellcheck shell=bash
validate_desktop() {
  local messages
  messages=$(desktop-file-validate "$1" 2>&1)
  if dpkg --compare-versions "$(dpkg-query -W -f='${Version}' desktop-file-utils)" lt 0.27; then
    messages=$(grep -v 'contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format' \
      <<<"$messages" || true)
  fi
  [ -z "$messages" ] && return 0
  echo "$messages" >&2
  return 1
}
