#!/usr/bin/env python3
# Writes protect/BlowfishPi.cpp: Blowfish's initial state, the hexadecimal
# digits of pi after the point (P-array, then the four S-boxes), computed
# here with Machin's formula in integers.
import sys


def arctan_inv(x, one):
    total = term = one // x
    x2, n, sign = x * x, 1, 1
    while term:
        term //= x2
        n += 2
        sign = -sign
        total += sign * (term // n)
    return total


words = 18 + 4 * 256
one = 1 << (words * 32 + 64)
pi = 4 * (4 * arctan_inv(5, one) - arctan_inv(239, one))
digits = format((pi - 3 * one) >> 64, "x").rjust(words * 8, "0")
w = ["0x" + digits[i * 8:i * 8 + 8] for i in range(words)]


def rows(values):
    return "\n".join("    " + ", ".join(values[i:i + 6]) + "," for i in range(0, len(values), 6))


out = sys.stdout
out.write("// Made by scripts/blowfish_pi.py: the hexadecimal digits of pi after the\n"
          "// point, as Blowfish starts from them.\n"
          '#include "protect/Blowfish.h"\n\n'
          "namespace sigilo::protect {\n\n"
          "const BlowfishState kBlowfishPi = {\n  {\n")
out.write(rows(w[:18]) + "\n  },\n  {\n")
for box in range(4):
    out.write("   {\n" + rows(w[18 + box * 256:18 + (box + 1) * 256]) + "\n   },\n")
out.write("  },\n};\n\n} // namespace sigilo::protect\n")
