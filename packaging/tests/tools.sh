# shellcheck shell=bash
# Sourced by the packaging tests. `need TOOL...`: a missing tool fails the test under CI=true
# and skips it elsewhere (exit 77, which CTest counts as skipped), saying which one.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    if [ "${CI:-}" = true ]; then
      echo "FAIL: $tool is missing (scripts/setup.sh installs it)" >&2
      exit 1
    fi
    echo "SKIP: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 77
  done
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
