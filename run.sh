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
# ./run.sh --no-build runs what BUILD_DIR already holds, without installing or building, and
# says what that build keeps (its demo API key, and whether the sources changed since).
#
# The demo back office serves the demo account (staff, PINs, settings) as DEMO_ACCOUNT_FILE
# (tools/demo-backoffice/demo-account.json) says at this start: a change there needs no build.
#
# Every program it starts takes the same port: PORT (else NORVALE_SERVER_PORT, else 3171) is
# the server's, the client's (as NORVALE_SERVER_PORT) and the demo menu's.
set -euo pipefail
cd "$(dirname "$0")"

START_OVER=0
BUILD=1
for arg in "$@"; do
  case "$arg" in
    --start-over) START_OVER=1 ;;
    --no-build) BUILD=0 ;;
    *) echo "usage: ./run.sh [--start-over] [--no-build]" >&2; exit 2 ;;
  esac
done

# One port for the server, the client that starts it and the menu tool that fills it.
if [ -n "${PORT:-}" ] && [ -n "${NORVALE_SERVER_PORT:-}" ] && [ "$PORT" != "$NORVALE_SERVER_PORT" ]; then
  echo "PORT ($PORT) and NORVALE_SERVER_PORT ($NORVALE_SERVER_PORT) differ: set one of them." >&2
  exit 2
fi
SERVER_PORT="${PORT:-${NORVALE_SERVER_PORT:-3171}}"
if ! [[ "$SERVER_PORT" =~ ^[0-9]+$ ]] || [ "$SERVER_PORT" -lt 1 ] || [ "$SERVER_PORT" -gt 65535 ]; then
  echo "PORT is not a port (1 to 65535): $SERVER_PORT" >&2
  exit 2
fi
export PORT="$SERVER_PORT" NORVALE_SERVER_PORT="$SERVER_PORT"
# Where the menu tool reaches the server: its own address, or loopback when it listens on
# every address (or on loopback, the default).
case "${LISTEN_ADDRESS:-127.0.0.1}" in
  0.0.0.0 | :: | "[::]" | 127.0.0.1 | localhost) SERVER_HOST=127.0.0.1 ;;
  *:*) SERVER_HOST="[${LISTEN_ADDRESS#[}"; SERVER_HOST="${SERVER_HOST%]}]" ;;
  *) SERVER_HOST="$LISTEN_ADDRESS" ;;
esac
SERVER_URL="http://$SERVER_HOST:$SERVER_PORT"

RUN_DIR="${RUN_DIR:-var}"
client_folder="${XDG_DATA_HOME:-$HOME/.local/share}/Norvale/norvale"
DEMO_ACCOUNT_FILE="$(realpath -m "${DEMO_ACCOUNT_FILE:-tools/demo-backoffice/demo-account.json}")"
if [ "$START_OVER" = 1 ]; then
  stamp="$(date +%Y%m%d-%H%M%S)"
  for folder in "$RUN_DIR" "$client_folder"; do
    if [ -e "$folder" ]; then
      mv "$folder" "$folder.before-$stamp"
      echo "Moved $folder aside to $folder.before-$stamp"
    fi
  done
fi

if [ "$BUILD" = 1 ]; then ./scripts/install-deps; fi
BUILD_DIR="${BUILD_DIR:-build/release}"

has_display() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then return 0; fi
  if [ -z "${DISPLAY:-}" ]; then return 1; fi
  if command -v xdpyinfo >/dev/null 2>&1; then xdpyinfo >/dev/null 2>&1; else return 0; fi
}

WITH_CLIENT=0
if has_display; then WITH_CLIENT=1; fi
if [ "$WITH_CLIENT" = 1 ] && [ "$SERVER_HOST" != 127.0.0.1 ]; then
  echo "LISTEN_ADDRESS=$LISTEN_ADDRESS: the client calls its server on 127.0.0.1 only; leave LISTEN_ADDRESS" \
    "unset (or 0.0.0.0) to run the client." >&2
  exit 2
fi

# The demo back office's API key reaches the server only through this build's setting
# (stored on the first start of a store); the server's source holds no key.
TARGETS=(norvale-pos-server norvale-demo-backoffice norvale-demo-menu)
if [ "$WITH_CLIENT" = 1 ]; then TARGETS+=(norvale); fi
if [ "$BUILD" = 1 ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVALE_BUILD_TESTS=OFF \
    -DNORVALE_BUILD_CLIENT="$([ "$WITH_CLIENT" = 1 ] && echo ON || echo OFF)" \
    -DNORVALE_DEFAULT_CLOUD_API_KEY=demo-api-key
  cmake --build "$BUILD_DIR" --target "${TARGETS[@]}"
fi
BUILD_DIR="$(realpath -m "$BUILD_DIR")"
SERVER_BIN="$BUILD_DIR/server/norvale-pos-server"
DEMO_BIN="$BUILD_DIR/tools/demo-backoffice/norvale-demo-backoffice"
MENU_BIN="$BUILD_DIR/tools/demo-menu/norvale-demo-menu"
CLIENT_BIN="$BUILD_DIR/client/norvale"
for bin in "$SERVER_BIN" "$DEMO_BIN" "$MENU_BIN" $([ "$WITH_CLIENT" = 1 ] && echo "$CLIENT_BIN"); do
  if [ ! -x "$bin" ]; then echo "$bin is not built (run ./run.sh without --no-build)." >&2; exit 1; fi
done

# A build run as it is keeps what it was built with. The demo back office's API key reaches a
# store only through the build's setting, stored on the store's first start and kept for good.
if [ "$BUILD" = 0 ]; then
  echo "--no-build: running $BUILD_DIR as it was built; the demo staff, PINs and settings are read from $DEMO_ACCOUNT_FILE as it is now."
  changed="$(find CMakeLists.txt cmake common server/src server/CMakeLists.txt client/src client/assets client/CMakeLists.txt \
    tools/demo-backoffice tools/demo-menu -newer "$SERVER_BIN" -type f ! -name '*.md' ! -name demo-account.json \
    ! -path '*/tests/*' -print -quit 2>/dev/null || true)"
  if [ -n "$changed" ]; then
    echo "Note: the sources changed after $BUILD_DIR was built ($changed, maybe more); run ./run.sh without --no-build to build them."
  fi
  if [ "$WITH_CLIENT" = 1 ]; then store="$client_folder/data"; else store="$RUN_DIR/data"; fi
  built_key="$(sed -n 's/^NORVALE_DEFAULT_CLOUD_API_KEY:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)"
  if [ "$built_key" != demo-api-key ] && [ -e "$store/pos.db" ]; then
    echo "Note: $BUILD_DIR was not built with the demo back office's API key; the store in $store keeps the key it was made with."
  elif [ "$built_key" != demo-api-key ]; then
    # A store made now would keep a key the demo refuses, and never take its staff.
    echo "$BUILD_DIR was not built with the demo back office's API key (NORVALE_DEFAULT_CLOUD_API_KEY=demo-api-key):" \
      "a store made by it in $store would take no staff, PINs or settings from the demo back office" \
      "(\"0 staff available\"). Run ./run.sh without --no-build." >&2
    exit 2
  fi
fi
mkdir -p "$RUN_DIR"
cd "$RUN_DIR"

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

"$DEMO_BIN" --port "$DEMO_PORT" --backup-dir demo-backups --account-file "$DEMO_ACCOUNT_FILE" \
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
echo "Demo back office on http://127.0.0.1:$DEMO_PORT/v1 (its log: $RUN_DIR/demo-backoffice.log; backups in $RUN_DIR/demo-backups)"

# The demo account; a store that already holds an account id keeps its own.
export CLOUD_API_URL="http://127.0.0.1:$DEMO_PORT/v1"
export POS_LICENSE_ID="${POS_LICENSE_ID:-1001}"

if [ "$WITH_CLIENT" = 1 ]; then
  echo "Starting the desktop client; it starts the POS server on port $SERVER_PORT (its log: $RUN_DIR/client.log)."
  "$CLIENT_BIN" >client.log 2>&1 &
  CLIENT_PID=$!
  # Once the server answers, the demo store gets its menu (only when it has none).
  "$MENU_BIN" --server "$SERVER_URL" --wait 120 >demo-menu.log 2>&1 &
  MENU_PID=$!
  wait "$CLIENT_PID" || true
  CLIENT_PID=""
else
  echo "No display found: running the POS server alone on $SERVER_URL (set DISPLAY to start the desktop client)."
  "$SERVER_BIN" &
  SERVER_PID=$!
  # The same demo menu as the client's store gets (only when the store has none).
  "$MENU_BIN" --server "$SERVER_URL" --wait 120 >demo-menu.log 2>&1 &
  MENU_PID=$!
  wait "$SERVER_PID"
fi
