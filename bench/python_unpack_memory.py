"""The memory bitstring_tools.unpack takes: for each kind of 80 MiB block,
its bitstring is made in one process and unpacked in a fresh one, which
reports how far its resident memory rose above what it held before the call
(the interpreter, the package and the bitstring), against the output's size.

Usage: python3 bench/python_unpack_memory.py   (bitstring_tools importable)
"""

import subprocess
import sys
import tempfile

SIZE = 80 * 1024 * 1024

KINDS = {
    # Bytes of no pattern: each packs to a 10-bit literal.
    "random bytes": "random.Random(1).randbytes(SIZE)",
    # Long runs: copies of 65 deltas, the most data per bitstring byte.
    "zeros": "bytes(SIZE)",
    # Text-like data, repeats near and far.
    "words": "(b'level data, tiles and text; the same words again. ' * (SIZE // 50 + 1))[:SIZE]",
}

PACK = """
import random, sys, bitstring_tools
SIZE = {size}
data = {expression}
sys.stdout.buffer.write(bitstring_tools.pack(data).bitstring)
"""

UNPACK = """
import resource, sys, time, bitstring_tools
stored = open(sys.argv[1], 'rb').read()
def resident():
    with open('/proc/self/statm') as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()
before = resident()
started = time.perf_counter()
data = bitstring_tools.unpack(stored)
seconds = time.perf_counter() - started
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(len(stored), len(data), before, peak, seconds)
"""


def main() -> None:
    print(f"bitstring_tools.unpack of {SIZE // (1024 * 1024)} MiB blocks: resident memory over the bytes held before")
    print(f"{'data':<14} {'bitstring':>12} {'output':>12} {'rise at peak':>14} {'x output':>9} {'seconds':>8}")
    for kind, expression in KINDS.items():
        with tempfile.NamedTemporaryFile(suffix=".bitstring") as stored:
            subprocess.run([sys.executable, "-c", PACK.format(size=SIZE, expression=expression)],
                           stdout=stored, check=True)
            stored.flush()
            report = subprocess.run([sys.executable, "-c", UNPACK, stored.name],
                                    capture_output=True, text=True, check=True).stdout.split()
        length, output, before, peak = (int(word) for word in report[:4])
        rise = peak - before
        print(f"{kind:<14} {length:>12,} {output:>12,} {rise:>14,} {rise / output:>9.2f} {float(report[4]):>8.2f}")


if __name__ == "__main__":
    main()
