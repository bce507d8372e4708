#!/usr/bin/env bash
# Installs, with apt, only the packages the build and the tests need that are missing.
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

if [ ${#need[@]} -eq 0 ] && [ $i386 -eq 0 ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${need[*]}"
if [ $i386 -eq 1 ]; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${need[@]}" >/dev/null
