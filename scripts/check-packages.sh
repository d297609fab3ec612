#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh made: unpacks each with dpkg-deb -x, runs
# each program from there, validates the desktop entry and the AppStream metadata inside, and
# runs lintian (errors fail; warnings are listed).
# Usage: scripts/check-packages.sh [folder-with-the-debs]   (default build/package)
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build/package}

# The option with which each program shows that it runs and exits at once.
declare -A probe=(
    [ferdupdate]=--version
    [ferd-devsim]=--version
    [FerdUpdator]=--version
)

shopt -s nullglob
main=("$folder"/ferdupdator_*.deb)
devsim=("$folder"/ferdupdator-devsim_*.deb)
if ((${#main[@]} != 1 || ${#devsim[@]} != 1)); then
    echo "check-packages: expected one ferdupdator_*.deb and one ferdupdator-devsim_*.deb in" \
        "$folder (scripts/package.sh makes them)" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
    echo "check-packages: FAILED: $*" >&2
    failed=1
}

for deb in "${main[0]}" "${devsim[0]}"; do
    echo "== $(basename "$deb")"
    dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Architecture\|Depends\|Recommends\):/  \1:/p'
    dpkg-deb -x "$deb" "$scratch/root"
done
root=$scratch/root/usr

expect_files=(
    bin/FerdUpdator bin/ferdupdate bin/ferd-devsim
    share/applications/ferdupdator.desktop
    share/icons/hicolor/48x48/apps/ferdupdator.png
    share/man/man1/ferdupdate.1.gz share/man/man1/FerdUpdator.1.gz share/man/man1/ferd-devsim.1.gz
    share/bash-completion/completions/ferdupdate
    share/doc/ferdupdator/copyright share/doc/ferdupdator-devsim/copyright
)
for file in "${expect_files[@]}"; do
    [ -e "$root/$file" ] || fail "not in the packages: /usr/$file"
done
# The simulator runs on a JACK server: its package says which.
if ! dpkg-deb --field "${devsim[0]}" Recommends | grep -qw jackd2; then
    fail "ferdupdator-devsim does not recommend a JACK server (jackd2)"
fi
if dpkg-deb -c "${main[0]}" | grep -q 'ferd-devsim'; then
    fail "the simulator is in the main package"
fi

for program in ferdupdate ferd-devsim FerdUpdator; do
    binary=$root/bin/$program
    if ldd "$binary" | grep -q 'not found'; then
        fail "$program: libraries not found: $(ldd "$binary" | grep 'not found')"
        continue
    fi
    if [ -n "${probe[$program]}" ]; then
        if output=$(QT_QPA_PLATFORM=offscreen timeout 20 "$binary" "${probe[$program]}" 2>&1); then
            echo "$program ${probe[$program]}: $(head -n 1 <<<"$output")"
        else
            fail "$program ${probe[$program]} ended with status $?"
        fi
    else
        echo "$program: its libraries resolve"
    fi
done

for man in "$root"/share/man/man1/*.1.gz; do
    if ! zcat "$man" | man -l - >/dev/null 2>"$scratch/man.err" || [ -s "$scratch/man.err" ]; then
        fail "$(basename "$man") does not render: $(cat "$scratch/man.err")"
    fi
done

desktop-file-validate "$root/share/applications/ferdupdator.desktop" ||
    fail "desktop-file-validate"
for metainfo in "$root"/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
done

echo "== lintian"
lintian_log=$scratch/lintian.log
lintian --allow-root --info "${main[0]}" "${devsim[0]}" >"$lintian_log" 2>&1 || true
cat "$lintian_log"
if grep -q '^E: ' "$lintian_log"; then
    fail "lintian reports errors"
fi

if ((failed)); then
    exit 1
fi
echo "check-packages: both packages unpack, run and pass lintian without errors"
