#!/usr/bin/env bash
# Checks what the build installs and packages: `cmake --install` into a
# scratch folder (binary, manual page, editor files), a script run through
# `#!/usr/bin/env qvlang`, the installed network module loaded by the
# installed interpreter, and the Debian package of `cpack -G DEB` (its files,
# and a dependency for every shared library the binary and the module link;
# without dpkg-shlibdeps, which computes them, packing must fail).
# Usage: install_check.sh <build folder>
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

files=(
  bin/qvlang
  lib/qvlang/libqvlang_network.so
  share/man/man1/qvlang.1.gz
  share/qvlang/editors/vscode/package.json
  share/qvlang/editors/vscode/language-configuration.json
  share/qvlang/editors/vscode/syntaxes/quelvar.tmLanguage.json
  share/qvlang/editors/vim/syntax/quelvar.vim
  share/vim/vimfiles/syntax/quelvar.vim
  share/vim/vimfiles/ftdetect/quelvar.vim
  share/vim/vimfiles/ftplugin/quelvar.vim
  share/vim/vimfiles/indent/quelvar.vim
  share/doc/qvlang/language.md
  share/doc/qvlang/examples/tour.qvc
)

# Installation.
cmake --install "$build" --prefix "$tmp/root" >/dev/null
for f in "${files[@]}"; do
  [ -f "$tmp/root/$f" ] || fail "not installed: $f"
done
version="$("$tmp/root/bin/qvlang" -v)" || fail "installed qvlang -v failed"
[ "$version" = "1.0.8" ] || fail "installed qvlang -v printed '$version'"
if ! gzip -t "$tmp/root/share/man/man1/qvlang.1.gz"; then
  fail "manual page is not a valid gzip file"
elif command -v groff >/dev/null; then
  warnings="$(zcat "$tmp/root/share/man/man1/qvlang.1.gz" | groff -man -Tutf8 -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "manual page warnings: $warnings"
fi

# A script that names the interpreter on its first line runs by itself: the
# line is a comment to qvlang.
printf '#!/usr/bin/env qvlang\n@echo "hi"\n' > "$tmp/hello.qvc"
chmod +x "$tmp/hello.qvc"
PATH="$tmp/root/bin:$PATH" "$tmp/hello.qvc" Ada >/dev/null || fail "script with #!/usr/bin/env qvlang failed"

# The installed interpreter finds the installed network module: a REST call to
# a port nobody listens on is a failed transfer ({"response": "", "code": 0}),
# not a module that cannot be loaded.
printf '$r: @call_restapi "http://127.0.0.1:9/", "GET", "", "", []\n@echo "code ", $r["code"]\n' > "$tmp/net.qvc"
network="$(env -u QVLANG_NETWORK_MODULE "$tmp/root/bin/qvlang" "$tmp/net.qvc" 2>&1)" || true
[ "$network" = "code 0" ] || fail "installed qvlang did not load its network module: $network"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$tmp"/pkg/*.deb)
if [ ! -f "${debs[0]}" ]; then
  fail "cpack made no .deb"
else
  deb="${debs[0]}"
  contents="$(dpkg -c "$deb")"
  for f in "${files[@]}"; do
    grep -q " \./usr/$f\$" <<<"$contents" || fail "not in the package: /usr/$f"
  done
  depends="$(dpkg -f "$deb" Depends)"
  depends_names="$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')"
  # The interactive session opens the line editor by name, which no NEEDED
  # entry shows.
  grep -Fxq libedit2 <<<"$depends_names" || fail "Depends lacks libedit2: $depends"
  # The package that owns each shared library the binary or the network
  # module names directly (their NEEDED entries) must be a dependency; what
  # those libraries load in turn is their own packages' business.
  for elf in "$build/qvlang" "$build/libqvlang_network.so"; do
    needed="$(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
    while read -r lib; do
      owner=""
      for path in "$lib" "${lib/#\/lib\//\/usr\/lib\/}" "$(readlink -f "$lib")"; do
        owner="$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1)" && [ -n "$owner" ] && break
      done
      [ -n "$owner" ] || { fail "no package owns $lib"; continue; }
      grep -Fxq "$owner" <<<"$depends_names" || fail "Depends lacks $owner (for $lib): $depends"
    done < <(ldd "$elf" | awk -v needed="$needed" '
      BEGIN { n = split(needed, names, "\n"); for (i = 1; i <= n; i++) want[names[i]] = 1 }
      $2 == "=>" && $3 ~ /^\// && ($1 in want) { print $3 }')
  done
fi

# Without dpkg-shlibdeps on the PATH (every other tool still there) cpack
# must fail rather than make a package without dependencies.
mkdir "$tmp/bin"
for dir in /usr/local/bin /usr/bin /bin; do
  for tool in "$dir"/*; do
    name="$(basename "$tool")"
    [ "$name" = dpkg-shlibdeps ] || [ -e "$tmp/bin/$name" ] || ln -s "$tool" "$tmp/bin/$name"
  done
done
if (cd "$build" && PATH="$tmp/bin" cpack -G DEB -B "$tmp/pkg-no-deps" >"$tmp/cpack-no-deps.log" 2>&1); then
  fail "cpack made a package without dpkg-shlibdeps"
elif ! grep -q "dpkg-shlibdeps not found" "$tmp/cpack-no-deps.log"; then
  cat "$tmp/cpack-no-deps.log"
  fail "cpack without dpkg-shlibdeps failed without naming it"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install and package check passed"
