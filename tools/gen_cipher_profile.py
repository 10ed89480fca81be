#!/usr/bin/env python3
"""Generates a cipher profile: the packet cipher's constants as JSON.

    tools/gen_cipher_profile.py [--seed N] [OUTPUT]

The shipped data/cipher/default.json is the output for the default seed, so running this without
arguments reproduces it byte for byte. Use another seed (and give the server the same file) to run
with a private profile. The generator is splitmix64, written out here so that the output does not
depend on the Python version.

Fields: initial_xor_key, packet_key, seed_multiplier (odd), seed_addend as "0x" texts, and
send_byte_map: a Fisher-Yates shuffle of 0..255 as 512 hexadecimal digits. The receive table is the
inverse of send_byte_map and is computed by whoever loads the profile.
"""

import argparse
import json
import sys

DEFAULT_SEED = 0x48414C4C  # fixed: the default profile must never change
MASK64 = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK64

    def next64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)

    def next32(self):
        return self.next64() >> 32

    def below(self, bound):
        # Rejection sampling: no modulo bias.
        limit = (1 << 64) - ((1 << 64) % bound)
        while True:
            value = self.next64()
            if value < limit:
                return value % bound


def generate(seed):
    rng = SplitMix64(seed)
    initial_xor_key = rng.next32()
    packet_key = rng.next32()
    seed_multiplier = rng.next32() | 1
    seed_addend = rng.next32()
    table = list(range(256))
    for i in range(255, 0, -1):
        j = rng.below(i + 1)
        table[i], table[j] = table[j], table[i]
    return {
        "initial_xor_key": "0x%08X" % initial_xor_key,
        "packet_key": "0x%08X" % packet_key,
        "seed_multiplier": "0x%08X" % seed_multiplier,
        "seed_addend": "0x%08X" % seed_addend,
        "send_byte_map": "".join("%02X" % v for v in table),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=lambda s: int(s, 0), default=DEFAULT_SEED)
    parser.add_argument("output", nargs="?", help="file to write (default: standard output)")
    args = parser.parse_args()
    text = json.dumps(generate(args.seed), indent=2) + "\n"
    if args.output:
        with open(args.output, "w", encoding="ascii") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
