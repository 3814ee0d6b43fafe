#!/usr/bin/env bash
# Installs what is missing, builds the program and the simulator (nothing
# else, so a first start is quick), and starts the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OXEL_BUILD_TARGETS="oxel-display oxel-sim" bash "$here/tools/prepare.sh" "$here/build"
exec "$here/build/app/oxel-display" "$@"
