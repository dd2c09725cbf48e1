#!/usr/bin/env bash
# ./run as a newcomer types it, without a display: it prints the path of a new PNG capture,
# and whether the program ends or ./run is interrupted (Ctrl+C, a TERM), nothing it started
# is left running. Arguments: the source folder, the build folder, and the case: capture,
# interrupt or terminate. Exit code 77 (skipped) for a build folder other than the one ./run
# builds, such as the sanitizer pass's.
set -euo pipefail
source_dir="$1"
build_dir="$2"
case_name="$3"
if [ "$(realpath "$build_dir")" != "$(realpath "$source_dir/build")" ]; then
  echo "skipped: ./run builds and uses $source_dir/build, not $build_dir"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/home" "$work/registry"
# A world of its own for ./run and everything it starts; the marker in their environment
# (TMPDIR) finds whatever of them might still run afterwards.
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/tmp" HOME="$work/home"
  XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  GLIMMERDRIFT_REGISTRY="$work/registry")

left_running() {
  local environ
  for environ in /proc/[0-9]*/environ; do
    # Processes of others, and those gone meanwhile, cannot be read: they are not ours.
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "TMPDIR=$work/tmp"; then
      local pid="${environ#/proc/}"
      pid="${pid%/environ}"
      echo "left running: $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    fi
  done
}

fail() {
  echo "FAILED: $*"
  echo "--- standard error of ./run:"
  cat "$work/err" 2>/dev/null || true
  exit 1
}

# Waits (at most 120 s) until ./run has printed a first path.
wait_for_first_path() {
  local pid="$1"
  for _ in $(seq 1200); do
    [ -s "$work/out" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

case "$case_name" in
  capture)
    status=0
    (cd "$work" && "${run_env[@]}" "$source_dir/run") >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 0 ] || fail "./run ended with $status"
    path="$(tail -n 1 "$work/out")"
    [ -f "$path" ] || fail "no file at the printed path '$path'"
    [ "$(head -c 8 "$path" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$path is no PNG file"
    ;;
  interrupt | terminate)
    # Many captures, so that the program is still at work when the signal comes. Job control
    # gives ./run a process group of its own, as a terminal's foreground job has; Ctrl+C
    # sends SIGINT to that whole group.
    set -m
    "${run_env[@]}" "$source_dir/run" --count 10000 --interval 100 >"$work/out" 2>"$work/err" &
    pid=$!
    set +m
    wait_for_first_path "$pid" || fail "./run printed no path"
    if [ "$case_name" = interrupt ]; then
      kill -INT -- "-$pid"
      expected=130
    else
      kill -TERM "$pid"
      expected=143
    fi
    status=0
    wait "$pid" || status=$?
    [ "$status" = "$expected" ] || fail "./run ended with $status, not $expected"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac

leftovers="$(left_running)"
[ -z "$leftovers" ] || fail "$leftovers"
[ -z "$(ls -A "$work/tmp" | grep -v '^glimmerdrift-[0-9]*$' || true)" ] ||
  fail "left in TMPDIR: $(ls -A "$work/tmp")"
echo "ok"
