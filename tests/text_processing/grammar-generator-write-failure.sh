#!/bin/sh
# The grammar generator on a disk that fills up part-way (the file-size limit stands in for a
# full disk): the run fails, names the file and why, and leaves no member behind, whole or
# partial, for a later build to take as written.
#   grammar-generator-write-failure.sh <grammar-generator> <language>
set -u
generator=$1
language=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/grammar-generator.XXXXXX")
trap 'rm -rf "$out"' EXIT
mkdir "$out/grammars"

fail() {
  echo "FAIL: $*"
  sed 's/^/    /' "$out/log"
  exit 1
}

# Writing past the limit fails with EFBIG once SIGXFSZ is ignored, as it would with ENOSPC.
status=0
(trap '' XFSZ; ulimit -f 8 && exec "$generator" "$language" "$out/grammars") >"$out/log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
grep -q "File too large" "$out/log" || fail "the reason is not named"
grep -q "could not be written" "$out/log" || fail "the run is not reported as failed"
! grep -q " built in " "$out/log" || fail "a failed run is reported as built"
left=$(ls -A "$out/grammars")
[ -z "$left" ] || fail "files left behind: $left"

echo "PASS"
