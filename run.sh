#!/usr/bin/env bash
# Installs what is missing, builds the product and runs the server in ./var (in the foreground)
# beside the local demo back office, from which the server pulls the demo store's settings,
# staff and permission policies, and to which it uploads its backups. Ctrl-C stops both.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps
BUILD_DIR="${BUILD_DIR:-build/release}"
# The demo back office's API key reaches the server only through this build's setting
# (stored on the first start of a store); the server's source holds no key.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVALE_BUILD_TESTS=OFF \
  -DNORVALE_DEFAULT_CLOUD_API_KEY=demo-api-key
cmake --build "$BUILD_DIR" --target norvale-pos-server norvale-demo-backoffice
mkdir -p var
cd var

DEMO_PORT="${DEMO_BACKOFFICE_PORT:-3180}"
DEMO_PID=""
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  if [ -n "$DEMO_PID" ]; then kill "$DEMO_PID" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"../$BUILD_DIR/tools/demo-backoffice/norvale-demo-backoffice" --port "$DEMO_PORT" --backup-dir demo-backups \
  >demo-backoffice.log 2>&1 &
DEMO_PID=$!
for _ in $(seq 1 100); do
  grep -q '^listening on' demo-backoffice.log 2>/dev/null && break
  if ! kill -0 "$DEMO_PID" 2>/dev/null; then
    echo "The demo back office did not start:" >&2
    cat demo-backoffice.log >&2
    exit 1
  fi
  sleep 0.1
done
echo "Demo back office on http://127.0.0.1:$DEMO_PORT/v1 (its log: var/demo-backoffice.log; backups in var/demo-backups)"

# The demo account; a store that already holds an account id keeps its own.
export CLOUD_API_URL="http://127.0.0.1:$DEMO_PORT/v1"
export POS_LICENSE_ID="${POS_LICENSE_ID:-1001}"
"../$BUILD_DIR/server/norvale-pos-server" &
SERVER_PID=$!
wait "$SERVER_PID"
