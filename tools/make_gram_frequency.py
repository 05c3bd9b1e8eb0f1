#!/usr/bin/env python3
"""Makes Engine/data/gram_frequency.bin: how common each hashed four-byte gram is in ordinary
executables, which the engine reads when it chooses the bytes each pattern is found by; and
Engine/data/pair_frequency.bin, how common each pair of adjacent bytes is, by which it weighs the
fixed bytes of short records that have no four in a row.

The table has 2^20 entries, one per gram hash (the engine's GramIndex: the gram read as a
little-endian 32-bit word, times 0x9E3779B1 modulo 2^32, shifted right by 12), each a 4-bit log
count relative to a uniform spread: 0 for a hash never seen, 6 for one seen as often as a
uniform spread would give, one more for each doubling, capped at 15. Two entries share a byte,
the even index in the low nibble.

The pair table has 2^16 entries of one byte, indexed by the pair read as a little-endian 16-bit
word (the first byte low): -8 log2 of the pair's share of all pairs, rounded and capped at 255,
and 255 for a pair never seen. Pairs weigh the bytes they join exactly, so they are not hashed.

It is run by hand, never by the build (the table must not depend on the build machine):
    tools/make_gram_frequency.py [--limit MB] [--only grams|pairs] [--pairs PAIRS] [OUTPUT]
The ELF files under /usr/bin, /usr/sbin and /usr/lib are read in path order up to the limit,
each at most PER_FILE bytes so that no few huge libraries speak for all. The files that the
engine benchmark scans or cuts its patterns from are left out, so that the benchmark measures a
table that has never seen its data.
"""

import argparse
import math
import os
import sys

TABLE_BITS = 20
GRAM_MULTIPLIER = 0x9E3779B1
PER_FILE = 4 << 20
ROOTS = ["/usr/bin", "/usr/sbin", "/usr/lib"]
# The engine benchmark's files (bench/engine/engine_bench.cpp).
LEFT_OUT = {
    "libstdc++.so.6", "cmake", "libQt6Widgets.so.6", "libQt6Core.so.6", "ctest",
    "libcrypto.so.3", "libzip.so.4",
}


def elf_files():
    for root in ROOTS:
        for folder, subfolders, names in os.walk(root):
            subfolders.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                if any(name == left or name.startswith(left + ".") for left in LEFT_OUT):
                    continue
                try:
                    with open(path, "rb") as f:
                        if f.read(4) == b"\x7fELF":
                            yield path
                except OSError:
                    continue


def count_grams(data, counts):
    mask = (1 << 32) - 1
    shift = 32 - TABLE_BITS
    # Every position once: the grams at offsets o, o + 4, ... for each o of 0..3.
    for offset in range(4):
        usable = (len(data) - offset) // 4 * 4
        if usable <= 0:
            continue
        for word in memoryview(data[offset:offset + usable]).cast("I"):
            counts[((word * GRAM_MULTIPLIER) & mask) >> shift] += 1


def count_pairs(data, counts):
    for offset in range(2):
        usable = (len(data) - offset) // 2 * 2
        if usable <= 0:
            continue
        for word in memoryview(data[offset:offset + usable]).cast("H"):
            counts[word] += 1


def pair_entry(count, total):
    if count == 0:
        return 255
    return min(255, round(-8 * math.log2(count / total)))


def log_count(count, total):
    if count == 0:
        return 0
    uniform = total / (1 << TABLE_BITS)
    value = 6
    scaled = count / uniform
    while scaled >= 2 and value < 15:
        scaled /= 2
        value += 1
    while scaled < 1 and value > 1:
        scaled *= 2
        value -= 1
    return value


def main():
    if sys.byteorder != "little":
        sys.exit("make_gram_frequency: grams are read as little-endian words")
    data_folder = os.path.join(os.path.dirname(__file__), "..", "Engine", "data")
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=160, help="megabytes to read")
    parser.add_argument("--only", choices=["grams", "pairs"], help="make just this table")
    parser.add_argument("--pairs", default=os.path.join(data_folder, "pair_frequency.bin"),
                        help="where the pair table goes")
    parser.add_argument("output", nargs="?", default=os.path.join(data_folder, "gram_frequency.bin"))
    args = parser.parse_args()

    counts = [0] * (1 << TABLE_BITS)
    pairs = [0] * (1 << 16)
    total = 0
    pair_total = 0
    files = 0
    for path in elf_files():
        if total >= args.limit << 20:
            break
        with open(path, "rb") as f:
            data = f.read(PER_FILE)
        if args.only != "pairs":
            count_grams(data, counts)
        if args.only != "grams":
            count_pairs(data, pairs)
        total += max(0, len(data) - 3)
        pair_total += max(0, len(data) - 1)
        files += 1
    if total == 0:
        sys.exit("make_gram_frequency: no executables found")

    if args.only != "pairs":
        table = bytearray(1 << (TABLE_BITS - 1))
        for i in range(0, 1 << TABLE_BITS, 2):
            table[i // 2] = log_count(counts[i], total) | log_count(counts[i + 1], total) << 4
        with open(args.output, "wb") as f:
            f.write(table)
        print(f"{files} files, {total} grams -> {args.output}")
    if args.only != "grams":
        with open(args.pairs, "wb") as f:
            f.write(bytes(pair_entry(count, pair_total) for count in pairs))
        print(f"{files} files, {pair_total} pairs -> {args.pairs}")


if __name__ == "__main__":
    main()
