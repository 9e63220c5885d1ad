"""Which column of a table of voltages holds what, by its name.

The names follow the column rule of the recording format that `veltrox
convert` reads (formats/recording/include/recording/recording.hpp states it;
the time names are those of isTimeName in formats/recording/src/layout.cpp):

- a name may carry a unit in brackets or parentheses ("time [ms]", "g0 (V)")
  and double quotes around it; names compare without regard to letter case;
- the first column is the time when it is named t, time or timestamp;
- the gauges are named g0, g1, ... (as the project's recordings name them,
  examples/recordings/make_recording.py) and the thermistor reading
  thermistor; their columns may come in any order and give the values in
  the order of the gauges, the thermistor last.

A table whose column labels are the positions 0, 1, ... (a DataFrame made
from an array without names) has no names: its columns are taken in order,
as an array's.  Any other column, a time column that is not the first, two
columns for one gauge, a gap in the gauges, are refused with the column.

The package's tests run `veltrox convert` and this rule on the same headers
and check that both read the same columns."""

import re

TIME_NAMES = ("t", "time", "timestamp")
THERMISTOR_NAMES = ("thermistor",)
_GAUGE = re.compile(r"g(\d+)\Z")


class ColumnError(ValueError):
    """A column that the rule cannot place; column is its label."""

    def __init__(self, message, column):
        super().__init__(message)
        self.column = column


def _unquoted(text):
    text = text.strip(" \t")
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1].strip(" \t")
    return text


def split_name(label):
    """(name, unit) of a column label, as splitName in layout.cpp splits a
    header field: quotes taken off, then the unit from the first bracket or
    parenthesis to its closing one (or the end)."""
    text = _unquoted(str(label))
    opens = [at for at in (text.find("["), text.find("(")) if at >= 0]
    if not opens:
        return text, ""
    at = min(opens)
    close = "]" if text[at] == "[" else ")"
    unit = text[at + 1:]
    end = unit.find(close)
    if end >= 0:
        unit = unit[:end]
    return text[:at].strip(" \t"), unit.strip(" \t")


# Letter case is ignored for ASCII letters only, as equalsIgnoringCase does.
_ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def _unnamed(labels):
    return all(type(label) is int for label in labels) and list(labels) == list(
        range(len(labels)))


class Layout:
    """Where the time (a position or None) and the values (positions, in
    the order of the gauges, the thermistor last) sit in a table."""

    __slots__ = ("time", "values", "labels")

    def __init__(self, time, values, labels):
        self.time = time
        self.values = values
        self.labels = labels


_WHAT_IS_KNOWN = ("the gauges are g0, g1, ..., the thermistor reading thermistor, and a first "
                  "column of times t, time or timestamp")


def layout(labels):
    """The Layout of a table with these column labels, or None when the
    labels are positions (no names: the columns in order)."""
    labels = list(labels)
    if _unnamed(labels):
        return None
    time = None
    gauges = {}
    thermistor = None
    for position, label in enumerate(labels):
        if not isinstance(label, str):
            raise ColumnError("column %r (position %d) has no name; %s"
                              % (label, position, _WHAT_IS_KNOWN), label)
        name, _ = split_name(label)
        folded = name.translate(_ASCII_LOWER)
        found = _GAUGE.match(folded)
        if folded in TIME_NAMES:
            if position != 0:
                raise ColumnError("column %r (position %d) names the time, which must be the "
                                  "first column" % (label, position), label)
            time = position
        elif found:
            gauge = int(found.group(1))
            if gauge in gauges:
                raise ColumnError("columns %r and %r both name gauge %d"
                                  % (labels[gauges[gauge]], label, gauge), label)
            gauges[gauge] = position
        elif folded in THERMISTOR_NAMES:
            if thermistor is not None:
                raise ColumnError("columns %r and %r both name the thermistor"
                                  % (labels[thermistor], label), label)
            thermistor = position
        else:
            raise ColumnError("column %r (position %d) is not one the conversion knows: %s"
                              % (label, position, _WHAT_IS_KNOWN), label)
    if not gauges:
        raise ColumnError("no column names a gauge (g0, g1, ...) among %r" % (labels,), None)
    for gauge in range(len(gauges)):
        if gauge not in gauges:
            named = ", ".join("g%d" % g for g in sorted(gauges))
            raise ColumnError("no column names gauge %d (g%d); the columns name %s"
                              % (gauge, gauge, named), "g%d" % gauge)
    values = [gauges[g] for g in range(len(gauges))]
    if thermistor is not None:
        values.append(thermistor)
    return Layout(time, values, labels)
