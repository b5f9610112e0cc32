#!/bin/bash
# What an installation gives the people who use it: a man page for each tool (made from
# its --help), bash completion of the tools' options, the README as the manual, and the
# package README's first run with --realtime and the example's meshes.
set -euo pipefail

build="$1" work="$2"
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/usr" >"$work/install.log"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

tools=(wenlox-sim wenlox-recv wenlox-play)
[ -x "$work/usr/bin/wenlox-convert" ] && tools+=(wenlox-convert)
for tool in "${tools[@]}"; do
    page="$work/usr/share/man/man1/$tool.1.gz"
    [ -f "$page" ] || fail "no man page $page"
    title="$(echo "$tool" | tr '[:lower:]' '[:upper:]')"
    zcat "$page" | grep -q "^\.TH $title \"1\"" || fail "$page has no title line for $tool"
    zcat "$page" | grep -qF -- '\-\-version' || fail "$page does not list --version"
    if command -v man >/dev/null; then
        man -l "$page" 2>/dev/null | grep -q "$tool" || fail "man cannot show $page"
    fi
    completion="$work/usr/share/bash-completion/completions/$tool"
    [ -f "$completion" ] || fail "no bash completion $completion"
    # The completion offers the tool's own options, read from its --help.
    offered="$(PATH="$work/usr/bin:$PATH" bash -c "source '$completion'
        COMP_WORDS=($tool --ver); COMP_CWORD=1; _wenlox_tool; printf '%s\n' \"\${COMPREPLY[@]}\"")"
    [ "$offered" = "--version" ] || fail "completing '$tool --ver' offered: $offered"
done

doc="$work/usr/share/doc/wenlox"
[ -f "$doc/README.md" ] || fail "the README is not installed as the manual"
grep -q '^### Model files' "$doc/README.md" || fail "the manual has no model-file section"
grep -q -- 'wenlox-sim --realtime /usr/share/doc/wenlox/examples/demo.json' "$doc/README" ||
    fail "the package README's first run has no --realtime"
grep -q -- '--mesh-dir /usr/share/doc/wenlox/examples' "$doc/README" ||
    fail "the package README's receiver does not name the example's meshes"
[ -f "$doc/examples/meshes/carrier.obj" ] || fail "the example's meshes are not installed"
echo "man pages, completion and manual installed for ${tools[*]}"
