#!/usr/bin/env bash
# Lets this machine start 32-bit x86 programs. The i386 build's tests run
# under qemu-i386, and the programs they start (the print tool, tillora,
# fault-matrix children, test fixtures) are 32-bit too, as is 32-bit wine:
# a kernel built without IA32 emulation (or booted with it off) refuses
# them with "Exec format error". Such a kernel gets qemu-i386 as the
# interpreter of i386 programs through binfmt_misc; a kernel that runs them
# is left alone.
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo 'int main(void) { return 0; }' >"$work/probe.c"
gcc -m32 -o "$work/probe" "$work/probe.c"
binfmt=/proc/sys/fs/binfmt_misc
# A program that starts with no qemu entry registered runs natively.
if [ ! -e "$binfmt/qemu-i386" ] && "$work/probe" 2>/dev/null; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ! -e "$binfmt/register" ]; then
  $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
fi
# Registered anew each time: flag F opens qemu at registration, so an entry
# made before qemu-user was upgraded would go on running the old binary.
if [ -e "$binfmt/qemu-i386" ]; then
  echo -1 | $sudo tee "$binfmt/qemu-i386" >/dev/null
fi
# ELF, 32-bit, little-endian, machine 3 (i386), executable or shared object
# (PIE); flag F opens qemu now, so that it also serves programs started in
# another mount namespace.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
printf '%s' ":qemu-i386:M::$magic:$mask:$(command -v qemu-i386):F" | $sudo tee "$binfmt/register" >/dev/null
if ! "$work/probe"; then
  echo "i386-exec.sh: 32-bit programs still do not start (see $binfmt/qemu-i386)" >&2
  exit 1
fi
echo "32-bit x86 programs start through $(qemu-i386 --version | head -n 1) (binfmt_misc)"
