#!/usr/bin/env bash
# Builds the benchmarks in Release (in build-bench/) and prints one table: each operation at each
# register size beside its baseline, both the medians of several runs made in the same process,
# and their ratio; then the peak memory of the program holding the largest register beside the
# program with an empty one.
#
#   bench/run.sh [--sizes=1000,10000,100000] [--benchmark_repetitions=5] [--benchmark_filter=RE]
#
# Any other --benchmark_... option goes to every benchmark program. Progress and the raw runs go
# to build-bench/bench.log. The data files are written in build-bench/work, on the disk of this
# clone, and removed at the end.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-bench"
"$top/scripts/setup.sh"
# The build's progress goes to stderr, so that stdout stays the tables alone.
echo "Building the benchmarks in Release in build-bench/ (a few minutes the first time)" >&2
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DREESTRON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target reestron-gen reestron-bench-core reestron-bench-window \
  reestron-peak-memory >&2
echo "Running the benchmarks (about six minutes)" >&2

work="$build/work"
log="$build/bench.log"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# A screen of an ordinary size: Qt's offscreen default, 800x800, would shrink the main window.
export QT_QPA_PLATFORM="offscreen:configfile=$top/tests/ui/screen-1280x1024.json"

sizes="1000,10000,100000"
for argument in "$@"; do
  case "$argument" in --sizes=*) sizes="${argument#--sizes=}" ;; esac
done
largest="${sizes##*,}"

options=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true "--work=$work")
options+=("$@")

cpu="$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
memory="$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)"
disk="$(df -T "$work" | awk 'NR == 2 {print $2}')"
echo "Machine: $cpu, $(nproc) cores, $memory RAM, $(uname -sr), data files on $disk;" \
  "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| operation | size | time | baseline | ratio |"
echo "|---|---:|---:|---:|---:|"
: >"$log"
"$build/bench/reestron-bench-core" "${options[@]}" 2>>"$log"
"$build/bench/reestron-bench-window" "${options[@]}" 2>>"$log"

cat <<'LEGEND'

Times are medians of the repetitions; each baseline ran in the same process, interleaved with it.
Baselines: LoadAll, reading the file into a fresh buffer of its size with one plain read loop; and
"beside the copy alone", the same loop into a buffer already in memory. SaveAll, AddEnterprise and
RemoveEnterprise: writing the same bytes to a new file, fsync, rename, fsync of the folder. Query
N: a plain scan for the same text over the same texts held in one contiguous buffer. Windows: the
same with an empty register. "First paint after the load ends" times from the data file's close
to the table's first paint. Every load, window and query starts on fresh memory, as in a program
that just started.
LEGEND

# Peak memory: the median of three starts each, the program with an empty register first.
peak_kib() {
  local runs=()
  for _ in 1 2 3; do
    runs+=("$("$build/bench/reestron-peak-memory" "$1" 2>>"$log" | awk '{print $4}')")
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p
}
: >"$work/empty.clt"
"$build/bench/reestron-gen" "$largest" 1 "$work/register.clt"
empty="$(peak_kib "$work/empty.clt")"
held="$(peak_kib "$work/register.clt")"
file_kib=$(($(stat -c %s "$work/register.clt") / 1024))
echo
echo "| program | enterprises | peak memory | above empty | share of the file's size |"
echo "|---|---:|---:|---:|---:|"
awk -v empty="$empty" -v held="$held" -v file="$file_kib" -v n="$largest" 'BEGIN {
  printf "| empty register | 0 | %.1f MiB | | |\n", empty / 1024
  printf "| generated register | %d | %.1f MiB | %.1f MiB | %.0f%% of %.1f MiB |\n", n, held / 1024,
    (held - empty) / 1024, 100 * (held - empty) / file, file / 1024
}'
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
