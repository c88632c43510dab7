# Sourced by the package checks: each check records its failure and goes on, so that one run names
# every fault; `finish TEXT` then ends the script, with TEXT when nothing failed.
# shellcheck shell=bash
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
finish() {
  [ $failed -eq 0 ] && echo "$*"
  exit $failed
}
