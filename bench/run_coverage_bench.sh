#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Which instructions each load kind's own code holds: the disassembly of the kinds' object files in
# a build, grouped by kind, as distinct mnemonics and the classes of instruction they cover.
#   bench/run_coverage_bench.sh <build folder>
# A kind is the files its header names it in (the one with its `Key = "..."`): every file whose
# name begins with the header's first word (MatrixBlock.h: Matrix*), and every other file whose
# header its built files include (FpChains.cpp: sse2, avx2, avx512). The kinds' frame (Kind*,
# Load*, *Kinds) is left out. The library kinds' work runs in the library: their own files only call it.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
objects=$build/CMakeFiles/haldrix_engine.dir/src/load/kinds
[ -d "$objects" ] || { echo "no kinds' objects in $build: build haldrix_engine first" >&2; exit 1; }
command -v objdump >/dev/null || { echo "objdump not found (binutils)" >&2; exit 1; }
exec python3 - "$root/src/load/kinds" "$objects" <<'EOF'
import collections, os, re, subprocess, sys

sources, objects = sys.argv[1], sys.argv[2]

def first_word(stem):
    match = re.match(r"[A-Z][a-z]*[0-9]*", stem)
    return match.group(0) if match else stem

def frame(stem):
    return stem.startswith(("Kind", "Load")) or stem.endswith("Kinds")

# Every file of the kinds' folder, by its path there, and its text.
files = {}
for folder, _, names in os.walk(sources):
    for name in names:
        path = os.path.join(folder, name)
        text = open(path, encoding="utf-8").read()
        files[os.path.relpath(path, sources)] = text

kinds = {}  # first word -> (key, header)
for path, text in files.items():
    stem = os.path.splitext(os.path.basename(path))[0]
    keys = re.findall(r'Key = "([a-z0-9]+)"', text)
    if path.endswith(".h") and len(keys) == 1 and not frame(stem):
        kinds[first_word(stem)] = (keys[0], path)

def included(path):
    return {os.path.relpath(header, "load/kinds")
            for header in re.findall(r'#include "(load/kinds/[^"]+)"', files[path])}

def kinds_of(path, seen=()):
    stem = os.path.splitext(os.path.basename(path))[0]
    if frame(stem):
        return set()
    if first_word(stem) in kinds:
        return {kinds[first_word(stem)][0]}
    header = os.path.splitext(path)[0] + ".h"
    users = set()
    for other in files:
        built = not other.endswith(".cpp") or os.path.exists(os.path.join(objects, other + ".o"))
        if built and other not in seen and other != path and header in included(other):
            users |= kinds_of(other, seen + (path,))
    return users

CLASSES = [
    ("atomics", r"^(lock |xchg|cmpxchg|xadd|[lms]fence$|pause$)"),
    ("strings", r"^(rep[a-z]* |v?pcmp[ei]str[im])"),
    ("x87", r"^f(?!xsave|xrstor)"),
    ("half precision", r"^v.*(ph|sh)$|^vcvt(ph2|ps2ph|.*2ph)"),
    ("AVX-512 extras", r"^(vpternlog|vpconflict|vplzcnt|vfixupimm|vgetexp|vgetmant|vrange|vreduce|"
                         r"vscalef|vfpclass|vp?compress|vp?expand|vperm[ti]2|vpmultishift|vpdp|"
                         r"vpmadd52|vpopcnt|vpsh[lr]d|valign|vpbroadcastm|vdbpsadbw|k[a-z]+[bwdq]$)"),
    ("gathers/masked", r"^(v[p]?gather|v[p]?scatter|vp?maskmov|maskmov)"),
    ("plain FMA/mul/add", r"^(vf[n]?m(add|sub)|v?(add|sub|mul)(ss|sd|ps|pd)$|v?h(add|sub)p|v?addsubp)"),
    ("FP divide/sqrt", r"^v?(div|sqrt)(ss|sd|ps|pd)$"),
    ("approximations", r"^v?(rcp|rsqrt)|^vexp2"),
    ("conversions", r"^v?cvt|^vpmov[dqw]?[bwdq]$|^vpmovus|^vpmovs[dqw]"),
    ("min/max/compare/blend", r"^v?(min|max)(ss|sd|ps|pd)$|^v?p(min|max)|^v?cmp.*(ss|sd|ps|pd)$|"
                              r"^v?u?comis|^v?p?blend|^v?pcmp|^v?ptest|^vtestp|^v?p?movmsk|^vpmov[bwdq]2m|^vpmovm2"),
    ("vector integer multiply", r"^v?(pmul|pmadd|pclmul)"),
    ("shuffles", r"^v?(shuf|pshuf|unpck|punpck|perm|vperm|insert|extract|pinsr|pextr|palignr|"
                 r"broadcast|pbroadcast|movddup|movs[hl]dup|pack|pmovzx|pmovsx|movhlps|movlhps|psrldq|pslldq)"),
    ("add with carry", r"^(adc|sbb|adcx|adox)$"),
    ("integer divide", r"^i?div$"),
    ("widening multiply", r"^mulx?$"),
    ("bit manipulation", r"^(popcnt|lzcnt|tzcnt|bs[fr]|bt[crs]?|andn|bextr|bls|bzhi|pdep|pext|rorx|"
                         r"sarx|shlx|shrx|bswap|movbe|crc32|shld|shrd|rc[lr])$"),
    ("loads/stores", r"^(v?mov|push|pop|prefetch|v?lddqu|clflush|clwb|vmaskmov)"),
    ("vector integer and logic", r"^v?p(add|sub|hadd|hsub|and|or|xor|sll|srl|sra|rol|ror|avg|sad|abs|sign)|"
                                 r"^v?(and|andn|or|xor)p[sd]$"),
    ("integer ALU", r"^(add|sub|and|or|xor|not|neg|inc|dec|sh[lr]|sa[lr]|ro[lr]|imul|lea|cmp|test|"
                    r"cmov|set|cdq|cqo|cdqe|cwde|cwd)"),
    ("control flow", r"^(j|call|ret|nop|endbr|leave|ud2|int3|hlt|syscall)"),
]

def classify(mnemonic, operands):
    if mnemonic == "imul (widening)":
        return "widening multiply"
    # movsd is also SSE's scalar move; the string form names its segments.
    if re.match(r"^(movs|stos|lods|scas|cmps)[bwdq]?$", mnemonic) and "es:" in operands:
        return "strings"
    for name, pattern in CLASSES:
        if re.search(pattern, mnemonic):
            return name
    return "other"

def disassembled(obj):
    listing = subprocess.run(["objdump", "-d", "-M", "intel", "--no-show-raw-insn", obj],
                             check=True, capture_output=True, text=True).stdout
    found = collections.Counter()
    for line in listing.splitlines():
        parts = line.split("\t")
        if len(parts) < 2 or not re.match(r"\s*[0-9a-f]+:$", parts[0]):
            continue
        words = parts[1].split(None, 1)
        if not words:
            continue
        mnemonic, operands = words[0], words[1] if len(words) > 1 else ""
        # Padding and branch hints prefix what they pad; lock and rep make another instruction.
        while mnemonic in ("notrack", "bnd", "data16", "cs", "ds") and operands:
            mnemonic, _, operands = operands.partition(" ")
        if mnemonic == "lock" or mnemonic.startswith("rep"):
            rest, _, operands = operands.partition(" ")
            mnemonic = mnemonic + " " + rest
        if mnemonic.startswith("(bad)"):
            continue
        # The assembler's two-byte no-op.
        if mnemonic == "xchg" and operands == "ax,ax":
            mnemonic = "nop"
        # One operand: the form that leaves the high half in rdx.
        if mnemonic == "imul" and "," not in operands:
            mnemonic = "imul (widening)"
        found[(mnemonic, classify(mnemonic, operands))] += 1
    return found

by_kind = collections.defaultdict(set)
files_of = collections.defaultdict(list)
left = []
for path in sorted(files):
    if not path.endswith(".cpp"):
        continue
    obj = os.path.join(objects, path + ".o")
    if not os.path.exists(obj):
        continue  # another architecture's, or not built
    owners = kinds_of(path)
    stem = os.path.splitext(os.path.basename(path))[0]
    if not owners:
        if not frame(stem):
            left.append(path)
        continue
    found = disassembled(obj)
    for kind in owners:
        by_kind[kind] |= set(found)
        files_of[kind].append(path)

library = {key for key, header in kinds.values() if header.startswith("lib/")}
names = [name for name, _ in CLASSES] + ["other"]
print("Distinct instruction mnemonics in each kind's own code (objdump -d of its files' objects)")
everything = set()
for kind in sorted(by_kind, key=lambda k: (k in library, k)):
    found = by_kind[kind]
    everything |= found
    classes = collections.defaultdict(set)
    for mnemonic, cls in found:
        classes[cls].add(mnemonic)
    note = "; the library's own code does the work, not counted" if kind in library else ""
    print(f"\n{kind}: {len({m for m, _ in found})} mnemonics, {len(classes)} classes, "
          f"from {', '.join(files_of[kind])}{note}")
    for cls in names:
        if cls in classes:
            print(f"  {cls:26} {', '.join(sorted(classes[cls]))}")
    missing = [cls for cls in names if cls not in classes and cls != "other"]
    print(f"  {'none of':26} {', '.join(missing)}")
print(f"\nall kinds: {len({m for m, _ in everything})} distinct mnemonics")
counts = collections.Counter(cls for _, cls in everything)
for cls in names:
    print(f"  {cls:26} {counts.get(cls, 0)}")
if left:
    print(f"\nfiles of no kind, left out: {', '.join(left)}")
EOF
