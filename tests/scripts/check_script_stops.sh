#!/usr/bin/env bash
# Scripts that stop say why, in their own last lines:
#   - lib.sh's say_stops: a stand-in script whose step fails under set -e (in a function, in an
#     assignment from a command substitution, a function returning its failure) ends with a line
#     naming the script, the line and the step; one whose failures are handled says nothing;
#   - scripts/build-qt-windows.sh as an ordinary user, with stand-ins for apt-get, wget, the
#     compiler and the tools and a stand-in apt folder, before anything is built: the Debian
#     archive is found in the installer's one-line sources.list and its pool is asked for Qt's
#     source package; an archive that lacks the files, files that differ from their checksums and
#     no Debian source at all each end with a line of the script's own, kept in its log too;
#   - scripts/windows-tests.sh (./test.sh's Windows stage) when Qt's build stops before building:
#     its last lines are the Qt script's, and the log its exit status names for ./test.sh's
#     closing line holds them.
# No network and no root: run as root, the scripts run as nobody.
#
#   check_script_stops.sh SOURCE_TOP
set -uo pipefail
source_top="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
status=0
failed() { echo "FAIL: $*"; status=1; }

# ---- say_stops on stand-in scripts ------------------------------------------------------------
# case: what fails ~ its script's lines after the set-up ~ what the last line must say, after
# "stand-in.sh: stopped at " (a grep -F text), or "nothing" for a script that must pass silently
while IFS='~' read -r name body expected; do
  {
    echo 'set -euo pipefail'
    echo "source '$source_top/scripts/lib.sh'"
    echo 'say_stops'
    printf '%b\n' "$body"
  } >"$scratch/stand-in.sh"
  output="$(cd "$scratch" && bash stand-in.sh 2>&1)"
  result=$?
  if [ "$expected" = nothing ]; then
    [ "$result" -eq 0 ] && [ -z "$output" ] || failed "$name: expected silence, got ($result): $output"
  elif [ "$result" -eq 0 ] || ! tail -n 1 <<<"$output" | grep -qF "stand-in.sh: stopped at $expected"; then
    failed "$name: expected a last line with 'stopped at $expected', got ($result): $output"
  fi
done <<'EOF'
a function's pipeline~find() {\n  cat /missing/*.list 2>/dev/null | grep deb\n}\nfind~line 5 (in find): grep deb failed (status 1)
an assignment from a function's output~find() { cat /missing/*.list 2>/dev/null | grep -c deb; }\narchive="$(find)"\necho "$archive"~line 5: archive="$(find)" failed (status 1)
a function that returns its failure~check() { return 3; }\n\ncheck the-step~line 6: check the-step failed (status 3)
a step inside lib.sh~wait_until 0 false~line 4: wait_until 0 false failed (status 1)
a subshell~(cd /missing/folder 2>/dev/null)~line 4: ( cd /missing/folder 2> /dev/null ) failed (status 1)
failures handled~if ! false; then :; fi\nx="$(false; echo y)"\nmapfile -t lines < <(echo a; false)\nfalse || true\n(false) || true\nf() { false; }\nf && exit 1\n[ "$(f)" = "" ]~nothing
EOF

# ---- Qt for Windows as an ordinary user, stopped before anything is built ---------------------
release="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
user="$(id -u)"
[ "$user" -ne 0 ] || user=65534 # nobody
mkdir -p "$scratch/bin" "$scratch/clone" "$scratch/home"
cp -r "$source_top/scripts" "$source_top/cmake" "$scratch/clone/"
: >"$scratch/ran"
stand_in() {
  printf '#!/bin/sh\necho "%s $*" >>"%s/ran"\n%s\n' "$1" "$scratch" "$2" >"$scratch/bin/$1"
  chmod 755 "$scratch/bin/$1"
}
stand_in apt-get "echo \"E: You must put some 'deb-src' URIs in your sources.list\"; exit 100"
stand_in wget "echo 'wget: unable to resolve host address'; exit 4"
stand_in x86_64-w64-mingw32-g++-posix 'echo 12-posix'
stand_in dpkg-query "echo 'install ok installed'"
stand_in localedef 'for last; do :; done; mkdir -p "$last" && : >"$last/LC_CTYPE"'
for tool in cmake ninja dpkg-source; do stand_in "$tool" 'exit 1'; done
chmod -R a+rwX "$scratch/ran" "$scratch/clone" "$scratch/home"

# Runs COMMAND... as the user, with the stand-ins first on the PATH and the apt folder APT;
# prints its output, then its status.
as_user() {
  local apt="$1" cache="$2"
  shift 2
  local switch=()
  [ "$user" -ne "$(id -u)" ] && switch=(setpriv --reuid="$user" --regid="$user" --clear-groups)
  "${switch[@]}" env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch/home" \
    REESTRON_APT_FOLDER="$apt" REESTRON_CACHE="$cache" "$@" 2>&1
  echo "exit $?"
}
make_apt() {  # NAME LINE...
  local folder="$scratch/apt-$1"
  shift
  mkdir -p "$folder/sources.list.d"
  printf '%s\n' "$@" >"$folder/sources.list"
  chmod -R a+rX "$folder"
}
make_apt installer "deb http://mirror.example/debian/ $release main non-free-firmware" \
  "deb http://security.example/debian-security $release-security main non-free-firmware" \
  "deb http://mirror.example/debian/ $release-updates main non-free-firmware"
make_apt empty-archive "deb file://$scratch/empty-archive/ $release main"
make_apt other-files "deb file://$scratch/other-archive $release main"
make_apt no-debian "deb cdrom:[Debian GNU/Linux 12 _Bookworm_ - Official amd64 DVD]/ $release main"
mkdir -p "$scratch/empty-archive" "$scratch/other-archive/pool/main/q/qt6-base"
for file in qt6-base_6.4.2+dfsg-10.dsc qt6-base_6.4.2+dfsg.orig.tar.xz \
    qt6-base_6.4.2+dfsg-10.debian.tar.xz; do
  echo "not the file" >"$scratch/other-archive/pool/main/q/qt6-base/$file"
done
chmod -R a+rX "$scratch/empty-archive" "$scratch/other-archive"

# case: apt folder | what the last line must say (grep -E) | what the stand-ins must have run
while IFS='|' read -r apt expected ran; do
  cache="$scratch/home/cache-$apt"
  : >"$scratch/ran"
  output="$(as_user "$scratch/apt-$apt" "$cache" "$scratch/clone/scripts/build-qt-windows.sh")"
  last="$(tail -n 2 <<<"$output" | head -n 1)"
  log="$cache/work-qt-6.4.2/build.log"
  if [ "$(tail -n 1 <<<"$output")" = "exit 0" ] || ! grep -qE "^build-qt-windows: $expected" <<<"$last"; then
    failed "Qt with the apt sources '$apt': expected a last line like '$expected', got: $output"
  elif ! grep -qxF "$last" "$log" 2>/dev/null; then
    failed "Qt with the apt sources '$apt': its last line is not in its log $log"
  fi
  [ -z "$ran" ] || grep -qF "$ran" "$scratch/ran" ||
    failed "Qt with the apt sources '$apt': no '$ran' among: $(cat "$scratch/ran")"
done <<EOF
installer|qt6-base_6.4.2\+dfsg-10.dsc could not be fetched from http://mirror.example/debian \(log: .*\); REESTRON_DEBIAN_ARCHIVE names another|wget -nv -O qt6-base_6.4.2+dfsg-10.dsc http://mirror.example/debian/pool/main/q/qt6-base/qt6-base_6.4.2+dfsg-10.dsc
empty-archive|qt6-base_6.4.2\+dfsg-10.dsc could not be fetched from file://$scratch/empty-archive \(log|apt-get source --download-only qt6-base=6.4.2+dfsg-10
other-files|Qt's source package differs from the checksums of qt6-base 6.4.2\+dfsg-10 \(log|
no-debian|debian-archive.sh: no apt source in .* set REESTRON_DEBIAN_ARCHIVE to|
EOF

# ---- The Windows stage, stopped there ----------------------------------------------------------
: >"$scratch/ran"
output="$(as_user "$scratch/apt-no-debian" "$scratch/home/cache-stage" "$scratch/clone/scripts/windows-tests.sh")"
logs="$scratch/clone/build-windows-app/logs"
stopped="$(tail -n 1 <<<"$output")"
named="$(source "$source_top/scripts/lib.sh" && windows_step_log "${stopped#exit }" \
  "$scratch/clone/build-windows-app")"
if [ "$(tail -n 1 <<<"$output")" = "exit 0" ] ||
  ! tail -n 3 <<<"$output" | grep -q "set REESTRON_DEBIAN_ARCHIVE to"; then
  failed "the Windows stage: expected the Qt script's line among its last, got: $output"
fi
[ "$named" = "$logs/qt.log" ] && grep -q "set REESTRON_DEBIAN_ARCHIVE to" "$named" ||
  failed "the Windows stage names '$named' for the closing line, not a log with the Qt script's line"

[ "$status" -eq 0 ] && echo "scripts that stop say where, and why, in their last lines and logs"
exit "$status"
