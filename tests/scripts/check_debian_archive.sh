#!/usr/bin/env bash
# scripts/debian-archive.sh on stand-in apt folders, one for each usual shape of a machine's apt
# sources: the one-line sources.list that Debian's installer writes, alone; deb822 alone; both;
# mirrors whose address has a path; options in brackets; deb-src with and without deb; cdrom
# entries; other vendors' sources; disabled entries; and none of Debian's at all, where one line
# must name REESTRON_DEBIAN_ARCHIVE and the script fail. Files only: no network, no root.
#
#   check_debian_archive.sh DEBIAN_ARCHIVE_SH
set -uo pipefail
finder="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
failed() { echo "FAIL: $*"; status=1; }

# The shapes, each a folder of apt files: "== NAME -> EXPECTED" starts one (EXPECTED: the
# address, or "none"); "-- FILE" starts a file of it, relative to the folder; the lines after it
# are the file's.
shapes="$scratch/shapes.txt"
cat >"$shapes" <<'EOF'
== the installer's sources.list alone -> http://mirror.example/debian
-- sources.list
#deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 NETINST 20230610-10:23]/ bookworm main

deb http://mirror.example/debian/ bookworm main non-free-firmware

deb http://security.example/debian-security bookworm-security main non-free-firmware

# bookworm-updates, to get updates before a point release is made;
deb http://mirror.example/debian/ bookworm-updates main non-free-firmware
== the installer's sources.list with deb-src lines -> http://mirror.example/debian
-- sources.list
deb http://mirror.example/debian/ bookworm main
deb-src http://mirror.example/debian/ bookworm main
deb http://security.example/debian-security bookworm-security main
deb-src http://security.example/debian-security bookworm-security main
== deb822 debian.sources alone, security first -> http://mirror.example/debian
-- sources.list.d/debian.sources
Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
# a comment inside the stanza
URIs: http://mirror.example/debian/
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
== both forms: sources.list is read first -> http://first.example/debian
-- sources.list
deb http://first.example/debian bookworm main
-- sources.list.d/debian.sources
Types: deb
URIs: http://second.example/debian
Suites: bookworm
Components: main
== an empty sources.list and deb822 -> http://mirror.example/debian
-- sources.list
# See sources.list(5) and the files in sources.list.d.
-- sources.list.d/debian.sources
Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main contrib
== a mirror whose address has a path -> http://example.org/some/path/debian
-- sources.list
deb http://example.org/some/path/debian/ bookworm main
== deb822 with two URIs and a key inside -> https://example.org/mirrors/debian
-- sources.list.d/debian.sources
types: deb
uris: https://example.org/mirrors/debian// http://mirror.example/debian
suites: bookworm
components: contrib main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NlOx2nZ1Xt5zK5fBqNKEXnKx0Sg3YHdCMKQ9LkIYlsPDWs
 -----END PGP PUBLIC KEY BLOCK-----
== signed-by in brackets -> http://mirror.example/debian
-- sources.list
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian bookworm main
== arch and signed-by in brackets -> http://mirror.example/debian
-- sources.list
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://mirror.example/debian/ bookworm main
== options in brackets apart by spaces -> http://mirror.example/debian
-- sources.list
deb [ arch=amd64,i386 trusted=no ] http://mirror.example/debian bookworm main
== deb-src alone -> http://mirror.example/debian
-- sources.list
deb-src http://mirror.example/debian bookworm main
== updates before the release -> http://mirror.example/debian
-- sources.list
deb http://updates.example/debian bookworm-updates main
deb http://mirror.example/debian bookworm main
== a cdrom entry first -> http://mirror.example/debian
-- sources.list
deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1 20230610-10:23]/ bookworm contrib main
deb http://mirror.example/debian bookworm main
== a local mirror -> file:///srv/mirror/debian
-- sources.list.d/local.list
deb file:///srv/mirror/debian/ bookworm main
== another vendor's source of the release first -> http://mirror.example/debian
-- sources.list.d/a-vendor.list
deb [signed-by=/usr/share/keyrings/vendor.gpg] https://vendor.example/linux/debian bookworm stable
-- sources.list.d/debian.sources
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
== a disabled stanza and other files passed over -> http://mirror.example/debian
-- sources.list.d/debian.sources
Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
-- sources.list.d/old.list.save
deb http://saved.example/debian bookworm main
-- sources.list.d/aa.list.disabled
deb http://saved.example/debian bookworm main
== only the cdrom -> none
-- sources.list
deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1 20230610-10:23]/ bookworm contrib main
== only security and another vendor -> none
-- sources.list
deb http://security.example/debian-security bookworm-security main
deb https://vendor.example/linux/debian bookworm stable
== only another release -> none
-- sources.list
deb http://mirror.example/debian trixie main
== comments only -> none
-- sources.list
# deb http://mirror.example/debian bookworm main
== no apt files at all -> none
EOF

# Writes the shapes' folders: scratch/N, and the list of "N|NAME|EXPECTED".
cases="$scratch/cases.txt"
awk -v scratch="$scratch" -v cases="$cases" '
  /^== / {
    n++
    name = substr($0, 4, index($0, " -> ") - 4)
    print n "|" name "|" substr($0, index($0, " -> ") + 4) >>cases
    system("mkdir -p \"" scratch "/" n "/sources.list.d\"")
    file = ""
    next
  }
  /^-- / { file = scratch "/" n "/" substr($0, 4); printf "" >file; next }
  file != "" { print >>file }' "$shapes"

while IFS='|' read -r n name expected; do
  output="$(env -u REESTRON_DEBIAN_ARCHIVE bash "$finder" "$scratch/$n" bookworm 2>"$scratch/errors")"
  result=$?
  errors="$(cat "$scratch/errors")"
  if [ "$expected" = none ]; then
    [ "$result" -ne 0 ] || failed "$name: succeeded with '$output'"
    [ "$(wc -l <<<"$errors")" -eq 1 ] && grep -q "set REESTRON_DEBIAN_ARCHIVE to" <<<"$errors" ||
      failed "$name: expected one line naming REESTRON_DEBIAN_ARCHIVE, got: $errors"
  elif [ "$result" -ne 0 ] || [ "$output" != "$expected" ] || [ -n "$errors" ]; then
    failed "$name: expected $expected, got '$output' (status $result) $errors"
  fi
done <"$cases"

# An archive given by hand is taken as it is, without its trailing slash, whatever apt has.
output="$(REESTRON_DEBIAN_ARCHIVE=http://given.example/debian/ bash "$finder" "$scratch/1" bookworm)"
[ "$output" = http://given.example/debian ] || failed "REESTRON_DEBIAN_ARCHIVE: got '$output'"

[ "$status" -eq 0 ] && echo "debian-archive.sh: $(wc -l <"$cases") shapes of apt sources as intended"
exit "$status"
