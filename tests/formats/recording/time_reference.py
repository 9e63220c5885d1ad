#!/usr/bin/python3
"""Exact time arithmetic with Python's decimal and fractions, for the time
base's tests: one question a line on standard input, one answer a line (a
float.hex) on standard output.

  seconds UNIT TEXT     TEXT (a decimal in UNIT) in seconds, rounded once
  rate UNIT A B         the units in a second over the step B - A, rounded once
"""

import sys
from decimal import Decimal
from fractions import Fraction

UNITS = {"s": 1, "ms": 1000, "us": 1000000, "ns": 1000000000}


def exact(text):
    return Fraction(Decimal(text))


for line in sys.stdin:
    words = line.split()
    if words[0] == "seconds":
        value = exact(words[2]) / UNITS[words[1]]
    else:
        value = Fraction(UNITS[words[1]]) / (exact(words[3]) - exact(words[2]))
    # float(Fraction) divides the numerator by the denominator: one rounding.
    print(float(value).hex())
