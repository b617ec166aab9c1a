#!/usr/bin/env bash
# kavelo-sim.exe under Wine answers the Linux kavelo-cli as the Linux kavelo-sim does, frame for
# frame and byte for byte: the same update runs once against each simulator, and the frames
# each simulator logged and the flash each one saved must be the same.
#
# The tool and the handheld sit in two network namespaces joined by a veth pair (tool
# 10.77.8.1, handheld 10.77.8.2), as on a real network. Loopback will not do under Wine: Wine
# binds a UDP socket given any address but 127.0.0.1 to all of loopback and sends from
# 127.0.0.1, so the simulator would share the tool's port and its replies would carry the
# tool's own address.
#
# Needs root. Arguments: kavelo-cli, kavelo-sim (Linux), kavelo-sim.exe, set-event.exe (sets a
# named event, here the simulator's stop event), a work folder.
# WINEPREFIX names a ready Wine prefix. Prints PASS or FAIL last; exit status 0 on PASS.
set -euo pipefail

cli=$(realpath "$1")
linux_sim=$(realpath "$2")
windows_sim=$(realpath "$3")
set_event=$(realpath "$4")
work=$(realpath -m "$5")
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix to use}"
export WINEDEBUG="${WINEDEBUG:--all}" WINEARCH=win64

tool_ns="kvtool$$"
handheld_ns="kvhand$$"
sim_pid=""

cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  ip netns exec "$handheld_ns" wineserver -k 2>/dev/null || true
  ip netns del "$tool_ns" 2>/dev/null || true
  ip netns del "$handheld_ns" 2>/dev/null || true
}
trap cleanup EXIT

rm -rf "$work" && mkdir -p "$work"
ip netns add "$tool_ns"
ip netns add "$handheld_ns"
ip link add kvt0 netns "$tool_ns" type veth peer name kvh0 netns "$handheld_ns"
ip -n "$tool_ns" addr add 10.77.8.1/24 dev kvt0
ip -n "$handheld_ns" addr add 10.77.8.2/24 dev kvh0
for ns in "$tool_ns" "$handheld_ns"; do
  ip -n "$ns" link set lo up
done
ip -n "$tool_ns" link set kvt0 up
ip -n "$handheld_ns" link set kvh0 up

# Waits (at most 60 s) until the simulator's log says it listens.
wait_listening() {
  for _ in $(seq 600); do
    grep -q "listening on" "$1" 2>/dev/null && return 0
    kill -0 "$sim_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits (at most 30 s) until the simulator has ended.
wait_ended() {
  for _ in $(seq 300); do
    kill -0 "$sim_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# One update against one simulator: name, then the simulator's command (run in the handheld's
# namespace, in the work folder, with the options appended).
run_update() {
  local name=$1
  shift
  (cd "$work" && exec ip netns exec "$handheld_ns" "$@" --address 10.77.8.2 -v \
    --no-interface-broadcast --flash-file "$name.bin" >"$name.sim.log" 2>&1) &
  sim_pid=$!
  wait_listening "$work/$name.sim.log" || { echo "$name: the simulator did not start"; cat "$work/$name.sim.log"; return 1; }
  local status=0
  timeout 300 ip netns exec "$tool_ns" "$cli" update 10.77.8.2 --yes >"$work/$name.cli.log" 2>&1 || status=$?
  echo "$name: kavelo-cli update ended with $status"
  echo "$status" >"$work/$name.status"
}

# The Linux simulator ends on SIGTERM.
run_update linux "$linux_sim"
kill -TERM "$sim_pid"
wait_ended || { echo "linux: the simulator did not stop"; exit 1; }
sim_pid=""

# The Windows simulator ends on its named stop event, which only a Windows program can set.
run_update windows timeout -k 5 600 wine "$windows_sim"
ip netns exec "$handheld_ns" timeout -k 5 60 wine "$set_event" 'Local\kavelo-sim-10.77.8.2-21105-stop'
wait_ended || { echo "windows: the simulator did not stop"; exit 1; }
sim_pid=""

# The frames, without the time of day that leads each line, one stream each for what came in
# (RX), what went out (TX) and the rest (faults, power, start and stop). Within a stream the
# order must be the same; between two streams it need not: a reply leaves on the simulator's
# thread when the system has sent it, and the tool's next frame may be logged before that. The
# tool's answer to an announcement is a stream of its own too: it goes out when the announcement
# is delivered, which may be before or after the tool's next request.
for name in linux windows; do
  sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} //; s/\r$//' "$work/$name.sim.log" >"$work/$name.frames"
  grep '^RX ' "$work/$name.frames" | grep -v '(tool announcement)$' >"$work/$name.rx" || true
  grep '^RX .*(tool announcement)$' "$work/$name.frames" >"$work/$name.answers" || true
  grep '^TX ' "$work/$name.frames" >"$work/$name.tx" || true
  grep -v '^[RT]X ' "$work/$name.frames" >"$work/$name.other" || true
done

failed=0
for name in linux windows; do
  [ "$(cat "$work/$name.status")" = 0 ] || { echo "$name: the update failed"; failed=1; }
done
check() {
  if "$@"; then echo "same: ${*: -2}"; else echo "DIFFERENT: ${*: -2}"; failed=1; fi
}
[ "$(grep -c '^RX ' "$work/linux.frames")" -gt 100 ] || { echo "too few frames: $(wc -l <"$work/linux.frames")"; failed=1; }
grep -q "stopped" "$work/windows.frames" || { echo "the Windows simulator did not stop cleanly"; failed=1; }
for stream in rx answers tx other; do
  check diff -u "$work/linux.$stream" "$work/windows.$stream"
done
check cmp "$work/linux.bin" "$work/windows.bin"
check diff -u "$work/linux.cli.log" "$work/windows.cli.log"
echo "frames logged: $(grep -c '^[RT]X ' "$work/linux.frames"); flash: $(stat -c %s "$work/linux.bin") bytes"
if [ $failed -eq 0 ]; then echo "PASS: kavelo-sim.exe under Wine answers as kavelo-sim"; else echo "FAIL: kavelo-sim.exe under Wine differs from kavelo-sim"; fi
exit $failed
