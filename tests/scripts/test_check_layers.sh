#!/usr/bin/env bash
# The layering check on a small tree: every include marked "// breaks" (and only those) must be listed, with
# the folder that has no rule, and the same tree without them must pass.
# usage: test_check_layers.sh <path of scripts/check-layers>
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

put() { mkdir -p "$(dirname "$tree/$1")"; cat > "$tree/$1"; }

put src/model/store.cpp <<'X'
#include "model/store.h"
#include "platform/lock.h"
#include "resources/strings.h"
#include <sys/types.h>
#include "acquisition/worker.h"  // breaks: upward
#include <display/view.h>  // breaks: upward, angle brackets
#include "acquisition/link/ring.h"  // breaks: link sits with acquisition
#include "../platform/lock.h"  // breaks: escapes the include root
X
put src/model/store.h <<'X'
#pragma once
  #  include "src/shell/app.h"  // breaks: a path from the tree's root, spaced out
X
put src/acquisition/worker.cpp <<'X'
#include "acquisition/link/ring.h"
#include "model/store.h"
#include "positioning/gps.h"  // breaks: a peer of the same layer
X
put src/acquisition/link/ring.cpp <<'X'
#include "acquisition/link/ring.h"
#include "platform/lock.h"
#include "acquisition/worker.h"  // breaks: the link sits below the measurement
X
put src/shell/app.cpp <<'X'
#include "dialogs/setup.h"
#include "display/view.h"
#include "acquisition/link/ring.h"
#include "resources/strings.h"
X
put src/dialogs/setup.cpp <<'X'
#include "shell/app.h"  // breaks: the shell runs the dialogs, never the other way
#include "positioning/gps.h"
X
put src/display/view.cpp <<'X'
#include "shell/app.h"  // breaks: upward
#include "acquisition/worker.h"
X
put tools/cu-sim/unit.cpp <<'X'
#include "unit.h"
#include <linux/if_tun.h>
#include "platform/lock.h"  // breaks: the simulator shares nothing with src/
X
put tests/model/test_store.cpp <<'X'
#include "shell/app.h"
#include "tools/cu-sim/unit.h"
X
put src/newpart/thing.cpp <<'X'
#include "model/store.h"
X

expected=$( (cd "$tree" && grep -rn '// breaks' src tools | cut -d: -f1,2; echo "src/newpart: no layer rule") | sort)

status=0
output=$("$check" "$tree") || status=$?
reported=$(sed -n 's/^  \([^ :]*:[0-9]*\):.*/\1/p; s/^  \(src\/newpart\): \(no layer rule\).*/\1: \2/p' <<<"$output" | sort)
if [ "$status" -ne 1 ] || [ "$reported" != "$expected" ]; then
  echo "expected exit 1 listing:"; echo "$expected"
  echo "got exit $status:"; echo "$output"
  exit 1
fi

# Without the marked lines and the folder without a rule, the same tree keeps the layering.
rm -r "$tree/src/newpart"
(cd "$tree" && grep -rl '// breaks' src tools | xargs sed -i '/\/\/ breaks/d')
if ! output=$("$check" "$tree"); then
  echo "the clean tree was refused:"; echo "$output"
  exit 1
fi
