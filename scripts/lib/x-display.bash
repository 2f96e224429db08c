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
  # The display answers before anything is started on it.
  local answered=0
  for _ in $(seq 300); do
    xprop -root >/dev/null 2>&1 && { answered=1; break; }
    kill -0 "${pids[-1]}" 2>/dev/null || fail "Xvfb ended before its display :$n answered"
    sleep 0.1
  done
  [ "$answered" = 1 ] || fail "Xvfb's display :$n did not answer in 30 s"
  # openbox is started again when it ends early (it can fail to open a
  # display that is still settling on a loaded machine); each try's log stays.
  local try wm
  for try in 1 2 3; do
    openbox >"$work/openbox-$try.log" 2>&1 &
    wm=$!
    pids+=("$wm")
    for _ in $(seq 300); do # a busy machine may take many seconds
      # Set late in openbox's start; a window mapped before it manages the
      # screen gets no focus.
      if xprop -root _OB_THEME 2>/dev/null | grep -q '"'; then
        sleep 0.5
        return 0
      fi
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$wm" 2>/dev/null; then
      fail "openbox (try $try) runs on :$n but did not manage the screen in 30 s"
    fi
    wait "$wm" 2>/dev/null || true
    echo "x-display: openbox ended early on :$n (try $try): $(tail -n 3 "$work/openbox-$try.log" | tr '\n' ' ')" >&2
  done
  fail "openbox ended early three times on :$n"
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
