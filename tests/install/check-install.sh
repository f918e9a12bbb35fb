#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a build into a temporary prefix and checks what a packager gets: the file list,
# the desktop entry and the AppStream metadata against their validators, the installed
# programs, the man page and the bash completion.
#   check-install.sh BUILD_DIR EXPECTED_FILES VERSION
set -euo pipefail
build=$1
expected=$2
version=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() {
    echo "FAILED: $*" >&2
    failed=1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
if ! diff -u "$expected" <(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort); then
    fail "the installed files differ from $expected (- expected, + installed)"
fi

for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
desktop-file-validate "$prefix/share/applications/dev.tarnwick.TarnwickPlus.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/dev.tarnwick.TarnwickPlus.metainfo.xml" ||
    fail "appstreamcli validate --no-net"

# The installed programs run from the prefix; no display is needed for these.
for program in tarnwick tarnwick-tray; do
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version) || fail "$program --version"
    [ "$answer" = "tarnwick $version" ] || fail "$program --version printed '$answer'"
done

# The man page renders without a warning, at the version built.
page=$(zcat "$prefix/share/man/man1/tarnwick.1.gz")
warnings=$(printf '%s\n' "$page" | groff -t -man -Tutf8 -ww -z 2>&1) || true
[ -z "$warnings" ] || fail "man page warnings: $warnings"
for section in NAME SYNOPSIS COMMANDS OPTIONS "EXIT STATUS" FILES; do
    printf '%s\n' "$page" | grep -q "^\.SH \"\?$section\"\?$" || fail "the man page has no $section section"
done
printf '%s\n' "$page" | grep -q "tarnwick $version" || fail "the man page does not name version $version"

# What the bash completion offers, word by word.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); "$(complete -p "$1" | awk "{print \$3}")"; echo "${COMPREPLY[*]}"' \
        _ "$prefix/share/bash-completion/completions/tarnwick" "$@"
}
check_completion() {
    local expected_words=$1
    shift
    local offered
    offered=$(complete_words "$@")
    [ "$offered" = "$expected_words" ] || fail "bash completion of '$*' offered '$offered', not '$expected_words'"
}
check_completion "list kill settings -h --help -V --version" tarnwick ""
check_completion "kill" tarnwick k
check_completion "--json" tarnwick list ""
check_completion "" tarnwick list --json ""
check_completion "" tarnwick kill ""
check_completion "--all --dry-run" tarnwick kill -
check_completion "--dry-run" tarnwick kill --all --
check_completion "--json" tarnwick list 3000 -
check_completion "--version" tarnwick --vers
check_completion "--background" tarnwick-tray --b
if command -v zsh >/dev/null; then
    zsh -n "$prefix/share/zsh/vendor-completions/_tarnwick" || fail "zsh completion syntax"
fi

[ "$failed" -eq 0 ] && echo "install into a prefix: ok"
exit "$failed"
