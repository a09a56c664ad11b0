#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file names its licence in an SPDX line near its head.
#   licence_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
command -v git >/dev/null && git rev-parse --git-dir >/dev/null 2>&1 || {
    echo "not a git checkout: nothing lists the sources"
    exit 77
}
missing=()
while IFS= read -r file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || missing+=("$file")
done < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.sh' \
             'tests/*.py' 'bench/*.cpp' 'bench/*.h' 'bench/*.sh' 'scripts/*' 'cmake/*.cmake' \
             'CMakeLists.txt' '*/CMakeLists.txt' '.ci/run')
if [ ${#missing[@]} -gt 0 ]; then
    printf 'no SPDX line: %s\n' "${missing[@]}"
    exit 1
fi
echo "every source file names its licence"
