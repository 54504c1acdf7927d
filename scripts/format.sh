#!/usr/bin/env bash
# Formats every C++ source and header of the tree in place, as .clang-format says.
# With --check it changes nothing and fails when a file is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
if [ "${1:-}" = "--check" ]; then
  mode=(--dry-run --Werror)
elif [ $# -gt 0 ]; then
  echo "usage: bash scripts/format.sh [--check]" >&2
  exit 2
fi
command -v clang-format >/dev/null || { echo "clang-format is not installed (bash scripts/deps.sh installs it)" >&2; exit 77; }
mapfile -t files < <(find sim net lobby replay join common server client fixtures tools bench tests -name '*.cpp' -o -name '*.h' | sort)
clang-format "${mode[@]}" "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
