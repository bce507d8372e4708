#!/usr/bin/env bash
# Installs, with apt, only the packages the build and the tests need that are missing, and, where
# the kernel cannot run 32-bit programs, a qemu-i386 to run them under.
# Safe to run again: it does nothing when everything is present.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The shipped 32-bit build (i686, wine32) and the 64-bit test build of the same sources (x86_64,
# wine64), which runs on machines whose kernel cannot execute 32-bit programs.
for p in cmake ninja-build g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix mingw-w64-tools \
         wine wine64 libwine-dev googletest python3 openssl osslsigncode; do
  have "$p" || need+=("$p")
done
i386=0
dpkg --print-foreign-architectures | grep -qx i386 || i386=1
have wine32:i386 || need+=("wine32:i386")

if [ ${#need[@]} -gt 0 ] || [ $i386 -eq 1 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${need[*]}"
  if [ $i386 -eq 1 ]; then
    $sudo dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi

# The shipped build is 32-bit. Where the kernel cannot execute 32-bit programs, tools/wine.py runs
# them under qemu-i386 (user-mode emulation) in a binfmt_misc instance of its own. qemu-user older
# than 10 turns Wine's address-space reservation into tens of thousands of mmap calls (~50 s a
# process) and crashes; 10.0 is the first version measured to run Wine well. Debian 12 ships 7.2,
# its backports suite 10.x: that package is fetched with an apt state of our own under
# build/qemu-user and unpacked there, leaving the machine's apt sources and dpkg untouched.
QEMU_MIN_MAJOR=10
qemu_dir=build/qemu-user
qemu_major() { "$1" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p' | head -n 1; }

ensure_qemu() {
  for q in "${CORV_QEMU_I386:-}" "$qemu_dir/usr/bin/qemu-i386" "$(command -v qemu-i386-static || true)" \
           "$(command -v qemu-i386 || true)"; do
    [ -n "$q" ] && [ -x "$q" ] || continue
    m=$(qemu_major "$q")
    if [ -n "$m" ] && [ "$m" -ge $QEMU_MIN_MAJOR ]; then return 0; fi
  done
  . /etc/os-release
  # The mirror of the machine's own Debian entry (one-line or deb822 sources).
  mirror=$( { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
             awk -v s="$VERSION_CODENAME" '$1=="deb" { for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) { if ($(i+1)==s) { print $i; exit } else break } }')
  if [ -z "$mirror" ]; then
    mirror=$( { cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
               awk -v s="$VERSION_CODENAME" 'BEGIN{RS=""} /(^|\n)Types:[^\n]*deb([ \n]|$)/ {
                  uri=""; ok=0; n=split($0, l, "\n");
                  for (i=1;i<=n;i++) { if (l[i] ~ /^URIs:/) { split(l[i], u, " "); uri=u[2] }
                                       if (l[i] ~ /^Suites:/) { k=split(l[i], t, " "); for (j=2;j<=k;j++) if (t[j]==s) ok=1 } }
                  if (ok && uri != "") { print uri; exit } }')
  fi
  if [ -z "$mirror" ]; then
    echo "setup: this machine cannot run 32-bit programs and no Debian $VERSION_CODENAME mirror is named in its apt sources to fetch qemu-user from" >&2
    exit 1
  fi
  echo "setup: 32-bit programs are to run under emulation here; fetching qemu-user from $VERSION_CODENAME-backports"
  state=$PWD/$qemu_dir/apt
  rm -rf "$state"
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/etc/parts"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $VERSION_CODENAME-backports main" \
    > "$state/etc/sources.list"
  apt_opts=(-o "Dir::State=$state" -o "Dir::State::status=/var/lib/dpkg/status" -o "Dir::Cache=$state/cache"
            -o "Dir::Etc::SourceList=$state/etc/sources.list" -o "Dir::Etc::SourceParts=$state/etc/parts"
            -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root" -o "Acquire::Retries=3")
  timeout 300 apt-get "${apt_opts[@]}" -qq update
  (cd "$state" && timeout 300 apt-get "${apt_opts[@]}" -qq download "qemu-user/$VERSION_CODENAME-backports")
  deb=$(ls "$state"/qemu-user_*.deb | head -n 1)
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$qemu_dir" ./usr/bin/qemu-i386
  rm -rf "$state"
  m=$(qemu_major "$qemu_dir/usr/bin/qemu-i386")
  if [ -z "$m" ] || [ "$m" -lt $QEMU_MIN_MAJOR ]; then
    echo "setup: the qemu-i386 fetched ($("$qemu_dir/usr/bin/qemu-i386" --version 2>&1 | head -n 1)) is older than $QEMU_MIN_MAJOR.0; the 32-bit suite would take hours under it" >&2
    rm -f "$qemu_dir/usr/bin/qemu-i386"
    exit 1
  fi
  echo "setup: $("$qemu_dir/usr/bin/qemu-i386" --version | head -n 1) in $qemu_dir"
}
# CORV_I386=qemu asks for emulation even where the kernel runs 32-bit programs (tools/wine.py).
if [ "${CORV_I386:-}" = qemu ] || ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  ensure_qemu
fi
