#!/usr/bin/env bash
# The README's scene table is the one the guides render (`torv scenes --markdown`): a guide changed
# without the README, or the README edited by hand, fails here. Fix: bash scripts/scene_table.sh
set -euo pipefail
torv=$1
readme=$2
expected=$("$torv" scenes --markdown)
actual=$(sed -n '/<!-- scene-table:begin -->/,/<!-- scene-table:end -->/p' "$readme" | sed '1d;$d')
if [ "$expected" != "$actual" ]; then
  echo "README.md's scene table differs from the guides (app/guides/*.md); run: bash scripts/scene_table.sh"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "README scene table matches the guides: 1 passed, 0 failed"
