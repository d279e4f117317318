#!/usr/bin/env bash
# qvdump verify on a database whose prefix table is 1023 or 4095 level-1
# nodes that no headword's first character matches, so that every lookup of
# a walk that scans the nodes meets all of them. Prints the times of the
# given qvdump (default: this build's) and, when a second one is given, of
# that one side by side, with the growth from 1023 to 4095 nodes (goal: flat,
# the walk does not depend on the number of nodes).
#
#   bench/verify_speed.sh [QVDUMP] [OTHER_QVDUMP]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qvdump=${1:-$root/build/tools/qvdump/qvdump}
other=${2:-}
qvmakerc=$(dirname "$qvdump")/../../qvmakerc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TEMP=$work
python3 -c "
import sys
sys.stdout.write(''.join('w%05d\t%d\r\n' % (i, i % 7) for i in range(65520)))" > "$work/w.tab"
"$qvmakerc" --source_format=tab --infile="$work/w.tab" --outfile="$work/w.pdb" > /dev/null 2>&1
for nodes in 1023 4095; do
  python3 - "$work/w.pdb" "$work/n$nodes.pdb" "$nodes" <<'PY'
import struct, sys
src, dst, nodes = sys.argv[1], sys.argv[2], int(sys.argv[3])
db = open(src, 'rb').read()
n = struct.unpack_from('>H', db, 76)[0]
offs = [struct.unpack_from('>I', db, 78 + 8 * k)[0] for k in range(n)] + [len(db)]
recs = [db[offs[k]:offs[k + 1]] for k in range(n)]
table = bytearray(2 + 16 * nodes)
struct.pack_into('>H', table, 0, nodes)
for i in range(nodes):
    table[2 + 16 * i] = ord('x')
    struct.pack_into('>H', table, 2 + 16 * i + 4, 16)
recs[1] = bytes(table)
off, entries = 78 + 8 * n + 2, b''
for r in recs:
    entries += struct.pack('>I', off) + b'\0' * 4
    off += len(r)
open(dst, 'wb').write(db[:78] + entries + b'\0\0' + b''.join(recs))
PY
done
seconds() { { /usr/bin/time -f %e "$@" 2>&1 >/dev/null || true; } | tail -n 1; }
for q in "$qvdump" $other; do
  a=$(seconds "$q" verify "$work/n1023.pdb")
  b=$(seconds "$q" verify "$work/n4095.pdb")
  echo "$q: 1023 nodes ${a} s, 4095 nodes ${b} s, growth $(awk "BEGIN{printf \"%.2f\", $b / ($a > 0 ? $a : 0.01)}")"
done
