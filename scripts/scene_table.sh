#!/usr/bin/env bash
# Renders the README's scene table from the guides (app/guides/*.md) into README.md, between the
# scene-table markers. Usage: bash scripts/scene_table.sh [path/to/torv]
set -euo pipefail
cd "$(dirname "$0")/.."
torv=${1:-build/torv}
table=$("$torv" scenes --markdown)
python3 - "$table" <<'PY'
import re, sys
table = sys.argv[1]
text = open("README.md").read()
begin, end = "<!-- scene-table:begin -->", "<!-- scene-table:end -->"
if begin not in text or end not in text:
    sys.exit("README.md has no scene-table markers")
head, rest = text.split(begin, 1)
_, tail = rest.split(end, 1)
open("README.md", "w").write(head + begin + "\n" + table.rstrip("\n") + "\n" + end + tail)
PY
echo "README.md: scene table rendered from app/guides/"
