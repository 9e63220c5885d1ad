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
//                  exponent ("-0.013618", "+.5", "7.", "3e-3").  Hexadecimal
//                  forms are not numbers; "nan", "inf" and values out of the
//                  range of a double are refused as not finite.  Reading is
//                  exact: the correctly rounded double, as strtod gives it.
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
//   - The time column: the first column when the caller forces one, or when
//     the header names its first column t, time or timestamp (any case, with
//     or without a unit).  Its text is handed over as written (a clock time
//     may stand there); the caller reads it as a number if it needs one.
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
