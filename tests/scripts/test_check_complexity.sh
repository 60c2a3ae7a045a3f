#!/usr/bin/env bash
# The complexity check on a small tree (complexity_tree): which functions it lists, and that it refuses to
# pass over a file it could not look at. Skips (77) without clang-tidy.
# usage: test_check_complexity.sh <path of scripts/check-complexity>
set -euo pipefail
check=$(realpath "$1")
command -v clang-tidy >/dev/null || { echo "clang-tidy is not installed"; exit 77; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -r "$(dirname "$0")/complexity_tree/." "$tree"
mkdir "$tree/build"
entries=()
for f in lib/tangled.cpp lib/second.cpp broken/broken.cpp; do
  entries+=("{\"directory\": \"$tree\", \"command\": \"c++ -std=c++20 -c $f\", \"file\": \"$tree/$f\"}")
done
(IFS=,; echo "[${entries[*]}]") >"$tree/build/compile_commands.json"

failures=0
# folder | what the output must hold, one line each (a "!" line must not appear)
while IFS='|' read -r folder expected; do
  status=0
  output=$("$check" -C "$tree" -p build -j 2 "$folder" 2>&1) || status=$?
  if [ "$status" -ne 1 ]; then
    echo "$folder: exit $status, expected 1"; failures=1
  fi
  IFS=';' read -ra lines <<<"$expected"
  for want in "${lines[@]}"; do
    if [[ $want == !* ]]; then
      ! grep -qF -- "${want#!}" <<<"$output" || { echo "$folder: lists '${want#!}'"; failures=1; }
    else
      grep -qF -- "$want" <<<"$output" || { echo "$folder: missing '$want'"; failures=1; }
    fi
  done
  [ "$failures" -eq 0 ] || { echo "output:"; echo "$output"; exit 1; }
done <<'TABLE'
lib|2 functions above;  lib/tangled.cpp:5: Tangled (27);  lib/tangled.h:3: HeaderTangled (27);!AtLimit;!OtherTangled
stray|not in build/compile_commands.json;  stray/stray.cpp
broken|could not check;broken/broken.cpp;use of undeclared identifier
TABLE
