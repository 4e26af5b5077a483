# A sound server of the measurements' own, as a player's desktop has one:
# PulseAudio with a null sink (a sound card that takes the stream at a
# card's pace and plays it into nothing), in a folder of its own.
#   ss_start   exports PULSE_SERVER (false when pulseaudio is not installed)
#   ss_stop    ends it (also safe when it never started)
ss_dir= ss_pid=
ss_start() {
  command -v pulseaudio >/dev/null || return 1
  ss_dir=$(mktemp -d)
  HOME=$ss_dir PULSE_RUNTIME_PATH=$ss_dir pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 \
    --load="module-null-sink sink_name=bench" \
    --load="module-native-protocol-unix socket=$ss_dir/native auth-anonymous=1" >"$ss_dir/log" 2>&1 & ss_pid=$!
  for _ in $(seq 200); do [ -S "$ss_dir/native" ] && break; sleep 0.05; done
  [ -S "$ss_dir/native" ] || { echo "the sound server did not start: $(tail -1 "$ss_dir/log")" >&2; ss_stop; return 1; }
  export PULSE_SERVER=unix:$ss_dir/native
}
ss_stop() {
  if [ -n "$ss_pid" ]; then kill "$ss_pid" 2>/dev/null || true; wait "$ss_pid" 2>/dev/null || true; fi
  if [ -n "$ss_dir" ]; then rm -rf "$ss_dir"; fi
  ss_pid= ss_dir=
  unset PULSE_SERVER
}
