#!/usr/bin/env bash
# The test-double check on a test program, which links the doubles: it must fail and name them.
# usage: test_check_no_test_doubles.sh <path of scripts/check-no-test-doubles> <doubles library> <test program>
set -euo pipefail
check=$1 doubles=$2 program=$3

rc=0
out=$("$check" "$doubles" "$program") || rc=$?
if [ "$rc" -ne 1 ]; then
  echo "expected exit 1 on a program with test doubles, got $rc:"
  echo "$out"
  exit 1
fi
if ! grep -q '^  gpr::FramePair::' <<<"$out"; then
  echo "the in-process wire of the test program is not listed:"
  echo "$out"
  exit 1
fi
echo "pass"
