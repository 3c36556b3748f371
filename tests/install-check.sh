#!/bin/sh
# Installs a built tree into a temporary prefix and checks what lands there:
# exactly the program and its manual page, the page identical to doc/tamrel.1,
# free of groff warnings, and found and rendered by man.
# usage: sh tests/install-check.sh BUILD_DIR
set -u
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: sh tests/install-check.sh BUILD_DIR" >&2
  exit 2
fi
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
prefix=$work/prefix     # the install goes here; logs stay beside it

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "install-check: ok: $1"; }
fail() { failed=$((failed + 1)); echo "install-check: FAIL: $1"; }
# Prints a file's contents indented under a failure.
show() { sed 's/^/    /' "$1"; }

bin=$prefix/bin/tamrel
page=$prefix/share/man/man1/tamrel.1

# 1. The install itself.
if cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  pass "cmake --install into a temporary prefix"
else
  fail "cmake --install $build --prefix $prefix"
  show "$work/install.log"
fi

# 2. Exactly two files, nothing else (no libraries, headers or test programs).
found=$(cd "$prefix" 2>/dev/null && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected="bin/tamrel share/man/man1/tamrel.1 "
if [ "$found" = "$expected" ]; then
  pass "installed exactly: $expected"
else
  fail "installed files are '$found', expected '$expected'"
fi

# 3. The program is an executable file.
if [ -f "$bin" ] && [ -x "$bin" ]; then
  pass "bin/tamrel is executable"
else
  fail "bin/tamrel missing or not executable"
fi

# 4. The installed page is the page in the source tree.
if [ -f "$page" ] && cmp -s "$page" "$src/doc/tamrel.1"; then
  pass "share/man/man1/tamrel.1 is doc/tamrel.1"
else
  fail "share/man/man1/tamrel.1 missing or different from doc/tamrel.1"
fi

# 5. No groff warning of any kind.
if [ -f "$page" ]; then
  out=$(groff -ww -z -man "$page" 2>&1)
  rc=$?
  if [ $rc -eq 0 ] && [ -z "$out" ]; then
    pass "groff -ww -z -man: no warnings"
  else
    fail "groff -ww -z -man (status $rc):"
    printf '%s\n' "$out" | sed 's/^/    /'
  fi
else
  fail "groff -ww -z -man: no page to check"
fi

# 6. man finds the page under the prefix and renders it with every section a
#    reader of an X program's page looks for.
rendered=$work/page.txt
if MANWIDTH=80 LC_ALL=C man -M "$prefix/share/man" -P cat tamrel >"$rendered" 2>"$rendered.err" &&
   [ ! -s "$rendered.err" ]; then
  missing=""
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES WIDGETS ACTIONS ENVIRONMENT \
                 "EXIT STATUS" DIAGNOSTICS; do
    grep -qx "$section" "$rendered" || missing="$missing [$section]"
  done
  if [ -z "$missing" ]; then
    pass "man -M PREFIX/share/man tamrel renders every section"
  else
    fail "rendered page lacks the sections$missing"
  fi
else
  fail "man -M PREFIX/share/man tamrel did not render cleanly:"
  show "$rendered.err"
fi

echo "install-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
