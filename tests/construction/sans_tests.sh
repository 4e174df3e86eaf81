#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A build without tests (what scripts/run makes) holds no test and no fuzz program.
set -euo pipefail
source_dir="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cmake -S "$source_dir" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBO_TESTS=OFF >/dev/null
cibles="$(ninja -C "$dir" -t targets all)"
grep -q 'quibo-console' <<<"$cibles" || { echo "quibo-console missing from the build"; exit 1; }
if grep -E '(^|/)(fuzz_|test_)[a-z0-9_]+(:| )' <<<"$cibles"; then
    echo "a build without tests holds the programs above"
    exit 1
fi
echo "no test or fuzz program in a build without tests"
