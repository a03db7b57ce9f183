#!/usr/bin/env bash
# Checks that each library of a Windows kit exports exactly its entry points,
# undecorated (also the __stdcall ones of the 32-bit build).
#   scripts/check-exports.sh BUILD_DIR OBJDUMP
set -euo pipefail
build=$1
objdump=$2

declare -A expected=(
  [hostlink.dll]="HLP_CommToSrv"
  [carvex.dll]="vek_bankpos"
  [allgate.dll]="AllinOne"
  [tillface.dll]="bankall banktrans"
)

status=0
for dll in "${!expected[@]}"; do
  file="$build/kit/$dll"
  [ -f "$file" ] || continue
  got=$("$objdump" -p "$file" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^\t\[/{print $NF;next} t&&!/^\t/{t=0}' | sort | xargs)
  want=$(echo "${expected[$dll]}" | tr ' ' '\n' | sort | xargs)
  if [ "$got" != "$want" ]; then
    echo "$dll exports [$got], expected [$want]"
    status=1
  else
    echo "$dll exports $got"
  fi
done
exit $status
