#!/usr/bin/env bash
# Installs what building and running need (none of the test tools), builds
# the program and the simulator (nothing else, so a first start is quick),
# and starts the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OXEL_PACKAGES=run OXEL_BUILD_TARGETS="oxel-display oxel-sim" bash "$here/tools/prepare.sh" "$here/build"
exec "$here/build/app/oxel-display" "$@"
