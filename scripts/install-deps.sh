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
  # the Windows x86 package's programs under 32-bit wine
  wine32:i386
  clang libclang-rt-14-dev clang-format-14
  socat dpkg-dev
  # the integration guide's C# example, built and run under mono
  mono-mcs mono-runtime libmono-i18n-cjk4.0-cil
  # vektrace's page opened headless in its test
  chromium
  perl make
  # Linux i386: the multilib compilers, OpenSSL of the i386 architecture and
  # qemu-i386 to run the tests (and 32-bit wine, see below).
  g++-multilib libssl-dev:i386 qemu-user
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  # The i386 packages need their architecture in dpkg before the update.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# qemu-i386 before 8.1 finds free guest memory by walking every page, and
# 32-bit wine reserves its address space in thousands of calls: each wine
# process then takes minutes to start. bookworm-backports carries a newer
# qemu-user (a single static binary) where it takes a second.
qemu_major=$(qemu-i386 --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9]*\).*/\1/p')
if [ "${qemu_major:-0}" -lt 8 ]; then
  echo "installing: qemu-user from bookworm-backports (found ${qemu_major:-none})"
  printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
    $sudo tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user
fi

# 32-bit programs must start, on a kernel without IA32 emulation too.
"$(dirname "$0")/i386-exec.sh"
