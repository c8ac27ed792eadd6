#!/usr/bin/env bash
# Installs what is missing, builds the product and runs it beside the local demo back office,
# from which the server pulls the demo store's settings, staff and permission policies, and to
# which it uploads its backups.
#
# With a display (DISPLAY or WAYLAND_DISPLAY set): starts the desktop client, which starts the
# server itself (in its application-support folder) with the demo settings of this environment,
# and gives the demo store a small menu on its first start. Closing the window ends it all.
# Without a display: runs the server alone in ./var, in the foreground, and gives its store the
# same demo menu. Ctrl-C stops both.
#
# ./run.sh --start-over first moves both demo stores aside (./var and the client's
# application-support folder), so the demo starts as on a fresh machine; nothing is deleted.
set -euo pipefail
cd "$(dirname "$0")"

START_OVER=0
for arg in "$@"; do
  case "$arg" in
    --start-over) START_OVER=1 ;;
    *) echo "usage: ./run.sh [--start-over]" >&2; exit 2 ;;
  esac
done
if [ "$START_OVER" = 1 ]; then
  stamp="$(date +%Y%m%d-%H%M%S)"
  client_folder="${XDG_DATA_HOME:-$HOME/.local/share}/Norvale/norvale"
  for folder in var "$client_folder"; do
    if [ -e "$folder" ]; then
      mv "$folder" "$folder.before-$stamp"
      echo "Moved $folder aside to $folder.before-$stamp"
    fi
  done
fi

./scripts/install-deps
BUILD_DIR="${BUILD_DIR:-build/release}"

has_display() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then return 0; fi
  if [ -z "${DISPLAY:-}" ]; then return 1; fi
  if command -v xdpyinfo >/dev/null 2>&1; then xdpyinfo >/dev/null 2>&1; else return 0; fi
}

WITH_CLIENT=0
if has_display; then WITH_CLIENT=1; fi

# The demo back office's API key reaches the server only through this build's setting
# (stored on the first start of a store); the server's source holds no key.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVALE_BUILD_TESTS=OFF \
  -DNORVALE_BUILD_CLIENT="$([ "$WITH_CLIENT" = 1 ] && echo ON || echo OFF)" \
  -DNORVALE_DEFAULT_CLOUD_API_KEY=demo-api-key
TARGETS=(norvale-pos-server norvale-demo-backoffice norvale-demo-menu)
if [ "$WITH_CLIENT" = 1 ]; then TARGETS+=(norvale); fi
cmake --build "$BUILD_DIR" --target "${TARGETS[@]}"
mkdir -p var
cd var

DEMO_PORT="${DEMO_BACKOFFICE_PORT:-3180}"
DEMO_PID=""
SERVER_PID=""
CLIENT_PID=""
MENU_PID=""
cleanup() {
  for pid in "$MENU_PID" "$CLIENT_PID" "$SERVER_PID"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  if [ -n "$CLIENT_PID" ]; then wait "$CLIENT_PID" 2>/dev/null || true; fi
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

if [ "$WITH_CLIENT" = 1 ]; then
  echo "Starting the desktop client; it starts the POS server (its log: var/client.log)."
  "../$BUILD_DIR/client/norvale" >client.log 2>&1 &
  CLIENT_PID=$!
  # Once the server answers, the demo store gets its menu (only when it has none).
  "../$BUILD_DIR/tools/demo-menu/norvale-demo-menu" --wait 120 >demo-menu.log 2>&1 &
  MENU_PID=$!
  wait "$CLIENT_PID" || true
  CLIENT_PID=""
else
  echo "No display found: running the POS server alone (set DISPLAY to start the desktop client)."
  "../$BUILD_DIR/server/norvale-pos-server" &
  SERVER_PID=$!
  # The same demo menu as the client's store gets (only when the store has none).
  "../$BUILD_DIR/tools/demo-menu/norvale-demo-menu" --wait 120 >demo-menu.log 2>&1 &
  MENU_PID=$!
  wait "$SERVER_PID"
fi
