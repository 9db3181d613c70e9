#!/usr/bin/env bash
# Starts the program against a simulated unit, without hardware: the simulator of the family
# runs on a pseudo-terminal that COM1 names in a settings folder of this run's own, the program
# finds it there as its interface adapter's port, and the simulator ends when the program ends.
# The user's own settings and COM links are not touched; the program runs in the current folder,
# which must hold DATA/.
#
#   tools/simulated-unit.sh [--build DIR] [--family qen78|qen|vut|qad] [PROGRAM [ARGUMENTS...]]
#
# DIR (default build-run) holds the built program and simulator; PROGRAM (default the built
# program) is what runs against the unit.
set -euo pipefail

build=build-run
family=qen78
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    --family) family=${2:?--family needs qen78, qen, vut or qad}; shift 2 ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
case $family in
  qen78|qen|vut|qad) ;;
  *) echo "simulated-unit.sh: --family must be qen78, qen, vut or qad" >&2; exit 2 ;;
esac
simulator=$build/tests/sim/torva-sim
[ $# -gt 0 ] || set -- "$build/app/torva"
for executable in "$simulator" "$1"; do
  if [ ! -x "$executable" ]; then
    echo "simulated-unit.sh: $executable is not built (cmake --build $build --target torva torva-sim)" >&2
    exit 2
  fi
done

if [ ! -d DATA ]; then
  echo "simulated-unit.sh: start it in the repository's folder; the program reads DATA/ from the current folder" >&2
  exit 2
fi

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/torva-simulated.XXXXXX")
simulator_pid=
finish() {
  if [ -n "$simulator_pid" ]; then
    kill -TERM "$simulator_pid" 2>/dev/null || true
    wait "$simulator_pid" 2>/dev/null || true
  fi
  rm -rf "$sandbox"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export XDG_CONFIG_HOME=$sandbox/config
ports=$XDG_CONFIG_HOME/VELTRON/Torva/ports
mkdir -p -m 700 "$XDG_CONFIG_HOME" "$XDG_CONFIG_HOME/VELTRON" "$XDG_CONFIG_HOME/VELTRON/Torva" "$ports"

mkfifo "$sandbox/started"
"$simulator" --family "$family" --link "$ports/COM1" >"$sandbox/started" &
simulator_pid=$!
# The simulator prints its port once the link is made; it may also fail before that. The pipe
# stays open so that the simulator never writes into a closed one.
exec 3<"$sandbox/started"
if ! read -r -t 10 port <&3; then
  echo "simulated-unit.sh: the simulator did not start" >&2
  exit 1
fi
echo "simulated-unit.sh: a simulated $family unit on COM1 ($port)" >&2

status=0
"$@" 3<&- || status=$?
exit "$status"
