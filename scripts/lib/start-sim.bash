# shellcheck shell=bash
# Sourced by the scripts that start the simulated scanner.
#
#   start_sim BIN FOLDER [OPTION]...
#
# Starts BIN/rv38-sim with the options in the background, its output in
# FOLDER/sim.log, and returns once it says that it is ready (its socket
# listens); sets sim_pid. Fails when it ends before that or takes over 30 s.
start_sim() {
  local bin=$1 folder=$2
  shift 2
  local fifo="$folder/sim.ready" line=
  rm -f "$fifo"
  mkfifo -m 600 "$fifo"
  "$bin/rv38-sim" "$@" --ready-fd=3 3>"$fifo" >"$folder/sim.log" 2>&1 &
  sim_pid=$!
  read -r -t 30 line <"$fifo" || true
  rm -f "$fifo"
  [ "$line" = ready ]
}
