#!/usr/bin/env python3
"""Times yara, as a measuring peer, on the records and the file that engine_bench scans.

engine_bench writes each of its pattern sets as a pattern list (NAME<TAB>BODY) beside the file it
scans, in the temporary folder's kestrelon-bench; run it first. This script turns each list into
yara rules (one rule a record, the body as a hex string with ?? for a wildcard), compiles them
once and scans the same file, printing MB/s as engine_bench counts them (2^20 bytes). The time of
a run over an empty file (start-up, rule load) is taken off. Without yara on PATH it says so and
stops with success, so that it can stand in a script that runs everywhere.

Run it on one core, as the benchmark: taskset -c 3 bench/engine/peer_yara.py [--runs N] [SET...]
where a SET is a list's stem such as patterns-worst-case-2000 (all lists when none is given).
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time


def hex_string(body):
    pairs = [body[i:i + 2] for i in range(0, len(body), 2)]
    return " ".join("??" if pair == "??" else pair.upper() for pair in pairs)


def write_rules(list_path, rules_path):
    with open(list_path, encoding="ascii") as lines, open(rules_path, "w") as rules:
        for number, line in enumerate(lines):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            _name, body = line.split("\t", 1)
            rules.write(f"rule r{number} {{ strings: $a = {{ {hex_string(body)} }} "
                        f"condition: $a }}\n")


def best_time(command, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                check=False)
        elapsed = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} failed: {result.stderr.decode(errors='replace')}")
        if result.stdout.strip():
            print(f"  note: yara reports matches: {result.stdout.decode()[:200]}")
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sets", nargs="*", help="pattern list stems (default: all)")
    parser.add_argument("--runs", type=int, default=5, help="runs per figure, the best counts")
    parser.add_argument("--folder", type=pathlib.Path,
                        default=pathlib.Path(tempfile.gettempdir()) / "kestrelon-bench")
    args = parser.parse_args()

    yara = shutil.which("yara")
    yarac = shutil.which("yarac")
    if yara is None or yarac is None:
        print("yara is not on PATH: no peer figures")
        return 0
    scanned = args.folder / "scanned.bin"
    lists = [args.folder / f"{stem}.txt" for stem in args.sets] or sorted(
        args.folder.glob("patterns-*.txt"))
    if not scanned.is_file() or not lists:
        sys.exit(f"no pattern lists or scanned.bin in {args.folder}: run engine_bench first")

    version = subprocess.run([yara, "--version"], stdout=subprocess.PIPE, check=True)
    print(f"yara {version.stdout.decode().strip()}, {scanned.stat().st_size} bytes scanned")
    with tempfile.TemporaryDirectory() as scratch:
        empty = pathlib.Path(scratch) / "empty"
        empty.write_bytes(b"")
        for list_path in lists:
            rules = pathlib.Path(scratch) / (list_path.stem + ".yar")
            compiled = rules.with_suffix(".yarc")
            write_rules(list_path, rules)
            subprocess.run([yarac, "-w", str(rules), str(compiled)], check=True)
            base = best_time([yara, "-w", "-C", str(compiled), str(empty)], args.runs)
            full = best_time([yara, "-w", "-C", str(compiled), str(scanned)], args.runs)
            speed = scanned.stat().st_size / (1 << 20) / max(full - base, 1e-9)
            print(f"{list_path.stem:32} {speed:9.1f} MB/s  ({full * 1000:.0f} ms, "
                  f"{base * 1000:.0f} ms of it start-up)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
