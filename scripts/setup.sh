#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need.
#
#   scripts/setup.sh [--then=COMMAND] [GROUP or PACKAGE ...]
#
# As root it installs what is missing through apt-get, with its progress on one line, and
# apt-get's own output only when it fails. As anyone else it installs nothing: it prints the one
# line that installs what is missing, to be run as root, and fails; on a terminal, to a user who
# may use sudo, it first offers to run that through sudo. COMMAND is what to run again after
# installing them.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
say_stops

again="this again"
if [[ "${1:-}" == --then=* ]]; then
  again="${1#--then=} again"
  shift
fi

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libxkbcommon-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-paratype qt6-translations-l10n
)
# Extra packages a caller asks for, by name or by one of these groups:
#   windows      the MinGW-w64 cross compiler and wine, for the core's tests as a Windows program;
#                for Qt for Windows, the program and its installer (scripts/build-windows.sh)
#                Debian's host Qt tools and Qt's Russian texts, ccache, NSIS and zip; for the
#                tests under wine its fonts, an X server without a screen and xdotool
#   package      what building and checking the Debian package takes
#   screenshots  an X server without a screen, its settings daemon and a screenshot tool, for
#                scripts/screenshots.sh
#   reliability  clang with its sanitizer and libFuzzer runtimes, unshare and setpriv for the
#                tests that make real faults, setfacl for access control lists and mkfs.vfat for
#                a file system without hard links
#   format       clang-format, which checks every C++ file against .clang-format
#   latency      an X server without a screen, xdotool and a window manager (openbox), for
#                bench/delete_latency.py
for wanted in "$@"; do
  case "$wanted" in
    windows) packages+=(g++-mingw-w64-x86-64-posix googletest wine64 fonts-wine locales
                        qt6-base-dev-tools qt6-translations-l10n dpkg-dev wget ccache nsis zip unzip
                        xvfb xauth xdotool x11-utils imagemagick) ;;
    package) packages+=(dpkg-dev file desktop-file-utils) ;;
    screenshots) packages+=(xvfb xauth imagemagick xdotool xsettingsd) ;;
    reliability) packages+=(clang libclang-rt-14-dev util-linux mount acl dosfstools) ;;
    format) packages+=(clang-format) ;;
    latency) packages+=(xvfb xauth xdotool openbox) ;;
    *) packages+=("$wanted") ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    [[ " ${missing[*]} " == *" $p "* ]] || missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Shows apt-get's status lines (APT::Status-Fd) as its progress: one line updated in place on a
# terminal, otherwise a plain line at every quarter of the way.
show_progress() {
  local kind percent text shown=-1 step
  while IFS=: read -r kind _ percent text; do
    case "$kind" in
      dlstatus) kind="Downloading" ;;
      pmstatus) kind="Installing" ;;
      *) continue ;;
    esac
    percent="${percent%%.*}"
    if [ -t 1 ]; then
      printf '\r\033[K  %s: %3s%%  %.50s' "$kind" "$percent" "$text"
    else
      step=$((percent / 25))
      if [ "$kind:$step" != "$shown" ]; then
        shown="$kind:$step"
        echo "  $kind: $percent%"
      fi
    fi
  done
  if [ -t 1 ]; then printf '\r\033[K'; fi
}

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing Debian packages (${#missing[@]}): ${missing[*]}"
  echo "  Updating the package lists"
  export DEBIAN_FRONTEND=noninteractive
  log="$(mktemp)"
  trap 'rm -f "$log"' EXIT
  apt=(apt-get -o DPkg::Lock::Timeout=900)
  if ! "${apt[@]}" update -qq >"$log" 2>&1 ||
    ! { "${apt[@]}" install -y -q --no-install-recommends -o APT::Status-Fd=3 "${missing[@]}" \
      3>&1 >>"$log" 2>&1; } | show_progress; then
    cat "$log" >&2
    echo "apt-get failed; nothing else was done" >&2
    exit 1
  fi
  exit 0
fi

line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if command -v sudo >/dev/null && id -nG | grep -qw -e sudo -e admin -e wheel; then
  if [ -t 0 ] && [ -t 1 ]; then
    echo "Debian packages are missing (${#missing[@]}): ${missing[*]}"
    read -r -p "Install them now through sudo? [Y/n] " answer
    if [[ "$answer" != [nN]* ]] && sudo "$0" "$@"; then
      exit 0
    fi
  fi
  root_line="sudo sh -c '$line'"
else
  root_line="su -c '$line'"
fi
echo "Debian packages are missing (${#missing[@]}). Install them as root, then run $again:"
echo "  $root_line"
exit 1
