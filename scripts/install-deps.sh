#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when missing,
# and lets 32-bit x86 programs start (scripts/i386-exec.sh).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev openssl
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  wine64 xvfb xauth fonts-wqy-microhei
  clang libclang-rt-14-dev clang-format-14
  socat dpkg-dev
  # vektrace's page opened headless in its test
  chromium
  perl make
  # Linux i386: the multilib compilers, OpenSSL of the i386 architecture and
  # qemu-i386 to run the tests.
  g++-multilib libssl-dev:i386 qemu-user
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  # The i386 packages need their architecture in dpkg before the update.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# 32-bit programs must start, on a kernel without IA32 emulation too.
"$(dirname "$0")/i386-exec.sh"
