#!/usr/bin/env bash
# run.sh as people run it, on a copy of the clone with stand-ins for dpkg-query, apt-get, su,
# cmake and the program (which, like Qt, needs the display's cookie and adds an enterprise):
#   - a missing folder and a missing display are refused in one line each, before anything else;
#   - the route for a user on a machine without the packages: the user's run prints one line for
#     root and does nothing else, root runs that line as printed, the user's next run builds and
#     starts the program, and every file in the clone and the folder stays the user's;
#   - root in a user's clone or folder installs the packages and builds and starts nothing there;
#     in its own it builds and starts the program;
#   - a build folder left by root in a user's clone is refused in one line;
#   - test.sh run by a user prints one line for root with every package of every stage.
# The parts with two users need root; run as anyone else they are skipped (exit 77).
#
#   check_run_script.sh RUN_SH
set -uo pipefail
source_top="$(cd "$(dirname "$1")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
user=65534 # nobody
status=0
failed() { echo "FAIL: $*"; status=1; }

mkdir -p "$scratch/bin"
: >"$scratch/ran"
chmod 666 "$scratch/ran"
stand_in() {
  printf '#!/bin/sh\necho "$(id -u) %s $*" >>"%s/ran"\n%s\n' "$1" "$scratch" "$2" \
    >"$scratch/bin/$1"
  chmod 755 "$scratch/bin/$1"
}
stand_in dpkg-query "[ -e '$scratch/installed' ] && echo 'install ok installed'"
stand_in apt-get '[ "$(id -u)" -eq 0 ] || exit 100
case " $* " in *" install "*) touch '"$scratch/installed"' ;; esac'
stand_in su '[ "$1" = -c ] && [ $# -eq 2 ] && exec sh -c "$2"; exit 1'
stand_in reestron '[ -n "$DISPLAY" ] && [ -r "$XAUTHORITY" ] || { echo "Authorization required"; exit 134; }
head -c 2820 /dev/zero >>in.clt'
# cmake --preset default, then cmake --build --preset default ..., in the clone.
stand_in cmake 'if [ "$1" = --build ]; then
  mkdir -p build/src/app && cp '"$scratch/program"' build/src/app/reestron
else mkdir -p build; fi'
mv "$scratch/bin/reestron" "$scratch/program"

# A copy of the clone's scripts, owned by OWNER, in a fresh scratch folder.
new_clone() {
  rm -rf "$scratch/clone" "$scratch/folder" "$scratch/installed"
  mkdir -p "$scratch/clone/scripts" "$scratch/folder"
  cp "$source_top/run.sh" "$source_top/test.sh" "$scratch/clone/"
  cp "$source_top/scripts/setup.sh" "$source_top/scripts/lib.sh" "$scratch/clone/scripts/"
  chown -R "$1" "$scratch/clone" "$scratch/folder" 2>/dev/null
  : >"$scratch/ran"
}

# Runs a command as UID (no change when it is the current one) with a display whose cookie the
# user's own, the stand-ins first on the PATH; prints its output and then its exit code.
as() {
  local who="$1"
  shift
  local switch=()
  [ "$who" -ne "$(id -u)" ] && switch=(setpriv --reuid="$who" --regid="$who" --clear-groups)
  "${switch[@]}" env -i PATH="$scratch/bin:$PATH" HOME="$scratch/home" DISPLAY=:99 \
    XAUTHORITY="$scratch/home/.Xauthority" "$@" 2>&1
  echo "exit $?"
}

# ---- Refusals in one line, before anything is installed or built -------------------------------
new_clone "$(id -u)"
: >"$scratch/a-file"
# case: display (set or empty), folder, the one line expected (a pattern)
refusal() {
  local display="$1" folder="$2" expected="$3" output
  output="$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" \
    PATH="$scratch/bin:$PATH" bash "$scratch/clone/run.sh" "$folder" 2>&1)" &&
    failed "display '$display', folder $folder: run.sh succeeded"
  if [ "$(wc -l <<<"$output")" -ne 1 ] || ! grep -q -- "$expected" <<<"$output"; then
    failed "display '$display', folder $folder: expected one line with '$expected', got:"
    echo "$output"
  fi
  [ -s "$scratch/ran" ] && failed "display '$display', folder $folder: it went on:" &&
    cat "$scratch/ran" && : >"$scratch/ran"
}
refusal "" "$scratch/folder" "no display"
refusal ":99" "$scratch/missing" "is not a folder"
refusal "" "$scratch/missing" "is not a folder" # the folder is checked first
refusal ":99" "$scratch/a-file" "is not a folder"

if [ "$(id -u)" -ne 0 ]; then
  [ "$status" -eq 0 ] || exit "$status"
  echo "the routes between a user and root need root to play both"
  exit 77
fi

mkdir -p "$scratch/home"
printf 'cookie' >"$scratch/home/.Xauthority"
chown -R "$user" "$scratch/home"
chmod 600 "$scratch/home/.Xauthority"

# Every file in the clone and the folder is the user's.
stays_users() {
  local foreign
  foreign="$(find "$scratch/clone" "$scratch/folder" ! -user "$user")"
  [ -z "$foreign" ] || failed "$1: files not the user's: $foreign"
}

# ---- The route on a machine without the packages: the user, root, the user again ---------------
new_clone "$user"
output="$(cd "$scratch/clone" && as "$user" ./run.sh "$scratch/folder")"
line="$(grep "^  su -c 'apt-get update && apt-get install -y --no-install-recommends " <<<"$output")"
[ -n "$line" ] && [ "$(tail -n 1 <<<"$output")" = "exit 1" ] ||
  failed "the user's first run: expected a line for root and exit 1, got: $output"
grep -v "dpkg-query" "$scratch/ran" && failed "the user's first run went on to install or build"
: >"$scratch/ran"
as 0 bash -c "$line" >/dev/null
grep -q "^0 apt-get .*install" "$scratch/ran" || failed "root's line installed nothing"
output="$(cd "$scratch/clone" && as "$user" ./run.sh "$scratch/folder")"
[ "$(tail -n 1 <<<"$output")" = "exit 0" ] && [ "$(stat -c %s "$scratch/folder/in.clt")" = 2820 ] ||
  failed "the user's second run did not start the program and add an enterprise: $output"
stays_users "the route"

# ---- Root in a user's clone or folder, and in its own -----------------------------------------
# case: owner of the clone, owner of the folder, whether the program starts
for ownership in "$user $user no" "0 $user no" "$user 0 no" "0 0 yes"; do
  read -r clone_owner folder_owner starts <<<"$ownership"
  new_clone "$clone_owner"
  chown "$folder_owner" "$scratch/folder"
  output="$(cd "$scratch/clone" && as 0 ./run.sh "$scratch/folder")"
  grep -q "^0 apt-get .*install" "$scratch/ran" ||
    failed "root, clone $clone_owner, folder $folder_owner: nothing was installed"
  if [ "$starts" = yes ]; then
    [ "$(tail -n 1 <<<"$output")" = "exit 0" ] && [ -e "$scratch/folder/in.clt" ] ||
      failed "root in its own clone and folder did not start the program: $output"
  else
    grep -q "is nobody's, so root builds and starts nothing there: as nobody, run ./run.sh" \
      <<<"$output" && [ "$(tail -n 1 <<<"$output")" = "exit 1" ] ||
      failed "root, clone $clone_owner, folder $folder_owner: no refusal: $output"
    grep -q "^0 cmake" "$scratch/ran" && failed "root, clone $clone_owner: it built"
    [ "$clone_owner" = "$user" ] && [ "$folder_owner" = "$user" ] && stays_users "sudo ./run.sh"
  fi
done

# ---- A build folder of root's in a user's clone -----------------------------------------------
new_clone "$user"
touch "$scratch/installed"
mkdir -p "$scratch/clone/build"
output="$(cd "$scratch/clone" && as "$user" ./run.sh "$scratch/folder")"
[ "$(wc -l <<<"$output")" -eq 2 ] && grep -q "holds files of another user" <<<"$output" ||
  failed "a build folder of root's: expected one line, got: $output"

# ---- test.sh by a user: one line with the packages of every stage -----------------------------
new_clone "$user"
output="$(cd "$scratch/clone" && as "$user" ./test.sh)"
line="$(grep "^  su -c 'apt-get update && apt-get install -y --no-install-recommends " <<<"$output")"
[ "$(grep -c "apt-get" <<<"$output")" -eq 1 ] && [ "$(tail -n 1 <<<"$output")" = "exit 1" ] ||
  failed "the user's test.sh: expected one apt-get line and exit 1, got: $output"
every="$(as 0 "$scratch/clone/scripts/setup.sh" package reliability format windows)"
installed="$(grep "^Installing Debian packages" <<<"$every" | sed 's/^[^:]*: //')"
[ "$line" = "  su -c 'apt-get update && apt-get install -y --no-install-recommends $installed'" ] ||
  failed "the user's test.sh line is not what root installs for every stage: $line / $installed"

[ "$status" -eq 0 ] && echo "run.sh and test.sh: the routes of a user and of root as intended"
exit "$status"
