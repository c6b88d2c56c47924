# Shared by the end-to-end scripts that run the real programs; sourced after `set -euo pipefail`.
# A scratch directory ($tmp) holding the data directory and a private runtime directory, the
# processes in `pids` stopped at the end, and waits on windows.
tmp=$(mktemp -d)
export VELLUMARK_DATA_DIR=$tmp/data
export XDG_RUNTIME_DIR=$tmp/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Waits up to window_tries × 0.2 s (default ~30 s: a loaded machine starts programs slowly) for a
# visible window whose name matches;
# prints its id.
wait_window() {
    local id
    for _ in $(seq "${window_tries:-150}"); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# The colour of one screen pixel as "r g b".
pixel() {
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmcut "$1" "$2" 1 1 | pnmtoplainpnm |
        tail -n +4 | tr -s ' \n' ' ' | sed 's/^ //;s/ $//'
}

# The default window password has one home: the program's state header.
default_password=$(sed -n 's/.*kDefaultWindowPassword = QStringLiteral("\([^"]*\)").*/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../../src/app/AppState.h")
[ -n "$default_password" ] || fail "cannot find the default password"
