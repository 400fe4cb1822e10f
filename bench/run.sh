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
source "$top/scripts/lib.sh"
say_stops
build="$top/build-bench"
"$top/scripts/setup.sh" || exit 1  # it says what is missing
# The build's progress goes to stderr, so that stdout stays the tables alone.
echo "Building the benchmarks in Release in build-bench/ (a few minutes the first time)" >&2
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DREESTRON_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target reestron-gen reestron-bench-core reestron-bench-window \
  reestron-peak-memory reestron-bench-shared reestron-bench-follow reestron-bench-delete >&2
echo "Running the benchmarks (about six minutes)" >&2

work="$build/work"
registers="$build/registers"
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

options=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true "--work=$work"
  "--registers=$registers")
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
# Deletions at four places, beside moving the same bytes with pread and pwrite.
"$build/bench/reestron-bench-delete" "${options[@]}" 2>>"$log"
echo
# Copies sharing one register: additions with 8 processes at once beside one alone, on the
# largest register; catching up and following at each size.
"$build/bench/reestron-bench-shared" "--sizes=$sizes" "--work=$work" "--registers=$registers" \
  2>>"$log"

cat <<'LEGEND'

Times are medians of the repetitions; each baseline ran in the same process, interleaved with it.
Baselines: LoadAll, reading the file into a fresh buffer of its size with one plain read loop;
"beside the copy alone", the same loop into a buffer already in memory; "beside the arena floor",
reading block by block and copying every text once into one arena of fresh memory. SaveAll:
writing the same bytes to a new file, fsync, rename, fsync of the folder. A deletion: moving the
bytes after the deleted record down by one record with pread and pwrite in 8 MB blocks,
ftruncate, one fdatasync.
AddEnterprise, and an addition through the add dialog to its row painted: appending its 2820 bytes
to the file, fdatasync. Query N: a plain scan for the same text over the same texts held in one
contiguous buffer. Windows: the same with an empty register; query windows: that plus the plain
scan for their text. "First paint after the load ends" times from the data file's close to the
table's first paint. Every load, window and query starts on fresh memory, as in a program
that just started.
LEGEND

# How soon other copies show an addition: separate processes, each with its main window.
echo
"$build/bench/reestron-bench-follow" --copies=2,8 --changes=100 "--size=$largest" "--work=$work" \
  2>>"$log"

# Peak memory: the median of three starts each, the program with an empty register first; then
# the same after the query "Частная", and what it added for each match.
peak_runs() {
  for _ in 1 2 3; do
    "$build/bench/reestron-peak-memory" "$@" 2>>"$log" | tr '\n' ' '
    echo
  done | sort -n -k4 | sed -n 2p
}
: >"$work/empty.clt"
held_file="$registers/register-$largest-20240601.clt"
if [ "$(stat -c %s "$held_file" 2>/dev/null || echo 0)" != "$((largest * 2820))" ]; then
  "$build/bench/reestron-gen" "$largest" 20240601 "$held_file.partial"
  mv "$held_file.partial" "$held_file"
fi
empty="$(peak_runs "$work/empty.clt" | awk '{print $4}')"
held="$(peak_runs "$held_file" --query)"
file_kib=$(($(stat -c %s "$held_file") / 1024))
echo
echo "| program | enterprises | peak memory | above empty | share of the file's size |"
echo "|---|---:|---:|---:|---:|"
echo "$held" | awk -v empty="$empty" -v file="$file_kib" '{
  n = $2; loaded = $4; warmed = $9; matches = $13; queried = $15
  printf "| empty register | 0 | %.1f MiB | | |\n", empty / 1024
  printf "| generated register | %d | %.1f MiB | %.1f MiB | %.1f%% of %.1f MiB |\n", n,
    loaded / 1024, (loaded - empty) / 1024, 100 * (loaded - empty) / file, file / 1024
  printf "| after a query that finds nothing | %d | %.1f MiB | %.1f MiB | |\n", n, warmed / 1024,
    (warmed - empty) / 1024
  printf "| then \"Частная\" (%d matches) | %d | %.1f MiB | %.1f MiB | %.1f bytes a match |\n",
    matches, n, queried / 1024, (queried - empty) / 1024, 1024 * (queried - warmed) / matches
}'
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
