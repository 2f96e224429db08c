# shellcheck shell=bash
# shellcheck disable=SC2154 # $work is the caller's
# Sourced by the screenshot scripts: a private X display with a window
# manager, and waiting for the focus to move. The caller provides $work (a
# folder for the logs), the array pids (what its cleanup stops) and fail.

# A display of its own: Xvfb picks a free number and writes it to a file.
start_x() { # SIZE
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local n=
  for _ in $(seq 200); do
    # The redirection is made by the background job: the file may not exist yet.
    n=$(cat "$work/display" 2>/dev/null || true)
    [ -n "$n" ] && break
    sleep 0.1
  done
  [ -n "$n" ] || fail "Xvfb did not start"
  export DISPLAY=":$n"
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do # a busy machine may take many seconds
    # Set late in openbox's start; a window mapped before it manages the
    # screen gets no focus.
    if xprop -root _OB_THEME 2>/dev/null | grep -q '"'; then
      sleep 0.5
      return 0
    fi
    sleep 0.1
  done
  fail "openbox did not start"
}

# The focused window once it is a new one (not $1).
wait_active() { # OLD_WINDOW [SECONDS]
  local limit=$((${2:-30} * 10)) w=
  for _ in $(seq "$limit"); do
    w=$(xdotool getactivewindow 2>/dev/null || true)
    if [ -n "$w" ] && [ "$w" != "$1" ]; then
      echo "$w"
      return 0
    fi
    sleep 0.1
  done
  fail "no new window took the focus (still ${1:-none})"
}
