// The grammar of a recording: the one statement of how every program of the
// project reads samples from text (`veltrox convert`, pendra-view, the fuzz
// harness).  The headers it includes serve it part by part.
//
//   recording   := [BOM] line*
//   BOM         := EF BB BF, skipped at the very start of the input only
//   line end    := LF | CR LF | CR          (one line end each; a CR at the end
//                                            of one chunk and an LF at the start
//                                            of the next are one line end)
//   line        := blank | comment | header | sample
//   blank       := only spaces and tabs; skipped anywhere (counted as a line)
//   comment     := first non-blank character '#'; skipped anywhere
//   fields      := the separator is the header's or, without a header line,
//                  the first sample's: a comma when that line has one (spaces
//                  and tabs around a field are not part of it), else runs of
//                  spaces and tabs.  Every line after it is split the same
//                  way.  An empty field (two commas in a row, a comma at
//                  either end) is refused.
//   number      := C-locale decimal, whatever the user's locale: an optional
//                  sign, digits with an optional full stop, an optional
//                  exponent ("-0.013618", "+.5", "7.", "3e-3", "0", "0e3").
//                  Hexadecimal forms are not numbers; "nan", "inf" and values
//                  out of the range of a double are refused as not finite; a
//                  zero before further digits ("013618", "-007", "00") is
//                  refused with its line and field: it is most likely the
//                  fraction of a number written with a decimal comma and
//                  split at that comma ("-0,013618,-0,068581").  Reading is
//                  exact: the correctly rounded double, as strtod gives it.
//   line length := a line (without its end) is refused once more than
//                  kLongestLine (1 MiB) of it is held; LineChunker owns the
//                  carry between reads, the CR state and this limit.
//
// The start of a recording (blank lines and comments before it skipped):
//   - The first other line is a header when every field is a name (not a
//     number), or a sample when every field is a number.  A line that is
//     numbers but for one field or a few (a time column not announced, a
//     "nan") is refused with the first such field: it is neither.
//     With a forced time column the first field is text and does not count.
//   - Without a line of names, the last comment right before the first
//     sample is the header when its text after '#' has as many fields as the
//     sample, none a number (numpy.savetxt writes "# t,g0,g1,..."); the
//     comment then only names the columns, the sample decides the separator.
//   - A header's names map columns.  A name may carry a unit in brackets or
//     parentheses ("Fx [N]", "time (ms)"), and double quotes around it; names
//     compare without regard to letter case.  In a header split at blanks a
//     unit stays with the name before it ("Fx [N] Fy [N]").
//   - The column rule.  A header's names decide where they are known:
//       time        t, time, timestamp, elapsed, alone or with a unit after
//                   '_' (time_s, t_ms, timestamp_us, elapsed_ns; also _sec,
//                   _secs, _seconds, _msec, _millis, _milliseconds, _usec,
//                   _micros, _microseconds, _µs, _nanoseconds), or a unit's
//                   long name alone (seconds, secs, milliseconds, msec,
//                   millis, microseconds, usec, micros, nanoseconds); a unit
//                   in brackets ("time [ms]") names one as well and must not
//                   contradict the name's ("t_ms [s]" is refused).
//       gauge       g, sg or gauge, an optional '_' or blank, a number:
//                   g0, SG_3, gauge 12; numbered from 0, or from 1 when no
//                   gauge is numbered 0.
//       thermistor  th, therm, thermistor, thermister, temp, temperature.
//     Names compare without regard to letter case.  The time column is the
//     first column, when the caller forces one (--time-column) or its name
//     is a time's; a time's name in any other column is refused ("t" there
//     may be a temperature and is not).  When the caller reads gauges
//     (Shape::gauges), the value columns are the gauges in order, then the
//     thermistor when the count has room for one; a column whose name says
//     otherwise than its place (g5 where gauge 3 is read, a thermistor among
//     the gauges, a gauge where the thermistor is read, a gauge where a
//     forced time is read, a force or torque Fx ... Tz anywhere: forces are
//     no voltages) is refused, naming the column.  A first column
//     whose name is none of these, where the count fits both a reading with
//     it as a time and one with it as the first gauge ("x,g0,...,g5" or
//     seven unknown names for a six-gauge sensor without compensation), is
//     refused as open, naming the column and the ways out (a known name,
//     --time-column).  Without a header the positions decide as before: no
//     time column unless the caller forces one, the count as the widths say.
//   - The time column's text is handed over as written (a clock time may
//     stand there).  Where a caller reads it as a number, it reads it as
//     time.hpp says: in the unit of its name, or seconds when the name gives
//     none (and says so: describeTimeColumn); a unit that is not one of s,
//     ms, us (µs, μs), ns is refused (readTimeUnit).  A time text becomes
//     seconds by one rounding of its exact decimal value divided by the
//     units in a second (timeSeconds); a rate comes from the exact decimal
//     steps (TimeSteps).
//   - Value columns: when the caller gives axis names (Fx Fy Fz Tx Ty Tz)
//     and the header names them all, those
//     columns in the order of the axes, other columns ignored; a header that
//     names some but not all of them is refused.  Otherwise every column but
//     the time column, in order.
//   - Widths: the caller allows a range of value counts (a sensor's gauge
//     count, and the gauge count plus the thermistor; with temperature
//     compensation on only the latter).  The header's value columns, or the
//     first sample's values, must be a count allowed; that count then holds
//     for every sample, exactly.  Anything else is refused with the line, the
//     count found and the counts allowed.
//   - A decimal comma ("0,013" where a number stands, or fields split by
//     semicolons) is refused as such, not read as two numbers or a header.
//
// Binary recordings (f32 or f64, the machine's byte order): samples of a
// fixed number of values one after the other, the time first when there is
// one.  The default number of values follows the width rule (the gauge count,
// plus one with compensation on); a length that is not a whole number of
// samples is refused.
//
// Nothing here throws on a bad recording: each refusal is a Problem (the
// line, what is wrong, the field, the counts), which describe() words for a
// message; callers put their own "FILE:LINE: " or "line N: " in front.
#pragma once

#include <recording/binary.hpp>
#include <recording/layout.hpp>
#include <recording/lines.hpp>
#include <recording/numbers.hpp>
#include <recording/problem.hpp>
#include <recording/rows.hpp>
#include <recording/time.hpp>
