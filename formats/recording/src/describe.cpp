// The words of a problem.  Built by appending to one string: GCC 12 at -O2
// and above warns falsely (-Wrestrict) on a literal added to a std::string.
#include <algorithm>

#include <recording/layout.hpp>
#include <recording/problem.hpp>

namespace recording {
namespace {

// A field quoted in a message, shortened when it is long (never within a
// UTF-8 character).  Control bytes are shown as \xHH: the message goes to a
// terminal, where an escape sequence read from the input would act, and a
// NUL would end the message early for a reader of C strings.
void appendQuoted(std::string& out, std::string_view field) {
    constexpr std::size_t kShown = 40;
    std::size_t shown = std::min(field.size(), kShown);
    // A byte of the form 10xxxxxx at the cut continues a character, so the cut moves back to that
    // character's first byte: with a two-byte character at offsets 39 and 40, 39 bytes are shown.
    // The size test keeps the index in range and leaves a field shown whole alone.
    while (shown > 0 && shown < field.size() &&
           (static_cast<unsigned char>(field[shown]) & 0xC0) == 0x80) {
        --shown;
    }
    out += '"';
    constexpr char kHex[] = "0123456789abcdef";
    for (const char c : field.substr(0, shown)) {
        // Where char is signed, a byte from 0x80 up would be negative, pass as below 0x20 and
        // index kHex out of range. As unsigned, such UTF-8 bytes are copied as they are, and 0x1B
        // becomes \x1b.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out.append("\\x");
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    // The limit counts bytes of the field, not of the output, so a field full of control bytes
    // takes up to four times as much room in the message.
    if (field.size() > shown) {
        out.append("...");
    }
    out += '"';
}

// Only a count of 1 takes the singular; 0 reads "0 bytes".
void appendCount(std::string& out, std::uint64_t count, std::string_view one,
                 std::string_view many) {
    out.append(std::to_string(count));
    out += ' ';
    out.append(count == 1 ? one : many);
}

// Widths 6 to 6 give "6", 6 to 7 give "6 or 7", and 3 to 6 give "3 to 6".
void appendAllowed(std::string& out, Widths widths) {
    out.append(std::to_string(widths.least));
    if (widths.least != widths.most) {
        out.append(widths.most == widths.least + 1 ? " or " : " to ");
        out.append(std::to_string(widths.most));
    }
}

void appendField(std::string& out, const Problem& p) {
    out.append("field ");
    out.append(std::to_string(p.field));
}

// "column 3 \"g5\"": the field is the column, the text its name.
void appendColumn(std::string& out, const Problem& p) {
    out.append("column ");
    out.append(std::to_string(p.field));
    out += ' ';
    appendQuoted(out, p.text);
}

// Continues the sentence appendColumn began, as in: column 4 "g5" names a gauge but stands where
// gauge 3 of 6 is read. The problem carries the name but not its role, so the role is worked out
// again by readColumnName. The unit is left empty because it has no part in choosing the role.
void appendMisplaced(std::string& out, const Problem& p) {
    const ColumnName name = readColumnName(Column{std::string(p.text), {}});
    switch (name.role) {
    // A time's sentence is complete here and returns, so the place is not added; the other roles
    // go on to the second switch.
    case ColumnName::Role::Time:
        out.append(" names a time: a time column comes first");
        return;
    case ColumnName::Role::Gauge:
        out.append(" names a gauge");
        break;
    case ColumnName::Role::Thermistor:
        out.append(" names the thermistor");
        break;
    case ColumnName::Role::Axis:
        out.append(" names a force or torque");
        break;
    // A name without a known role adds nothing, and the sentence goes straight from the quoted
    // name to "but stands".
    case ColumnName::Role::Unknown:
        break;
    }
    switch (p.place) {
    case Place::Time:
        out.append(" but stands where --time-column reads the time");
        return;
    case Place::Gauge:
        out.append(" but stands where gauge ");
        out.append(std::to_string(p.found));
        out.append(" of ");
        out.append(std::to_string(p.allowed.least));
        out.append(" is read");
        return;
    case Place::Thermistor:
        out.append(" but stands where the thermistor is read, after the sensor's ");
        appendCount(out, p.allowed.least, "gauge", "gauges");
        return;
    case Place::Value:
        out.append(" but stands among the values");
        return;
    }
}

} // namespace

// Each fault has its own case, which reads only the members that fault fills. There is no default,
// so a compiler that warns about unhandled enumerators can point to a new Fault without words; at
// run time it would give an empty string, as None does.
std::string describe(const Problem& p) {
    std::string out;
    switch (p.fault) {
    case Fault::None:
        break;
    case Fault::NotANumber:
        appendField(out, p);
        out.append(" is not a number: ");
        appendQuoted(out, p.text);
        break;
    case Fault::NotFinite:
        appendField(out, p);
        out.append(" is not a finite number: ");
        appendQuoted(out, p.text);
        break;
    case Fault::EmptyField:
        appendField(out, p);
        out.append(" is empty");
        break;
    case Fault::DecimalComma:
        // The quoted text opens this message, and the field number is not given.
        appendQuoted(out, p.text);
        out.append(" has a decimal comma; numbers are written with a full stop");
        break;
    case Fault::MixedFirstLine:
        appendField(out, p);
        out.append(" is not a number: ");
        appendQuoted(out, p.text);
        out.append(", the others are: neither a header nor a sample");
        break;
    case Fault::WrongWidth:
        appendCount(out, p.found, "value", "values");
        // With afterTime set this reads "8 values after the time, expected 6 or 7", so that a
        // reader counting columns does not take the time for one of the eight.
        out.append(p.afterTime ? " after the time, expected " : ", expected ");
        appendAllowed(out, p.allowed);
        break;
    case Fault::HeaderWidth:
        out.append("the header has ");
        appendCount(out, p.found, "value column", "value columns");
        out.append(p.afterTime ? " after the time, expected " : ", expected ");
        appendAllowed(out, p.allowed);
        break;
    case Fault::MissingAxes:
        out.append("the header names no column ");
        // This text is the list of axis names from the reader, not a field of the input, so it
        // goes in without quotes or shortening.
        out.append(p.text);
        break;
    case Fault::NoValueColumn:
        out.append("no value after the time");
        break;
    case Fault::LeadingZero:
        appendField(out, p);
        out.append(" has digits after a leading zero: ");
        appendQuoted(out, p.text);
        out.append(" (the fraction of a number with a decimal comma? numbers are written "
                   "with a full stop)");
        break;
    case Fault::AmbiguousColumn:
        appendColumn(out, p);
        out.append(" may be a time or the first gauge: name it as a time (t, time, time_s, "
                   "time_ms, time_us, ...) or as a gauge (g0, g1, ...), or give --time-column");
        break;
    case Fault::MisplacedName:
        appendColumn(out, p);
        appendMisplaced(out, p);
        break;
    case Fault::ConflictingTimeUnit:
        appendColumn(out, p);
        out.append(" names one time unit and its brackets another");
        break;
    case Fault::UnknownTimeUnit:
        out.append("the time column's unit ");
        appendQuoted(out, p.text);
        out.append(" is not one of ");
        // The list comes from the constant beside TimeUnit, so a unit added there must be added to
        // that constant for this message to name it.
        out.append(kTimeUnitSymbols);
        break;
    case Fault::TimeNotANumber:
        out.append("the time column holds ");
        appendQuoted(out, p.text);
        out.append(", not a number");
        break;
    case Fault::BinaryLength: {
        // checkBinaryLength stores the bytes per sample as both ends of allowed, so least is the
        // sample size here and not a count of values.
        const std::uint64_t sample = p.allowed.least;
        appendCount(out, p.found, "byte", "bytes");
        out.append(": not a whole number of samples of ");
        appendCount(out, sample, "byte", "bytes");
        out.append(" (");
        // 100 bytes in samples of 28 leave 16 over. checkBinaryLength reports no sample size of
        // zero, but a Problem filled elsewhere, or left at its defaults, may hold one, and the
        // remainder would then divide by zero.
        appendCount(out, sample == 0 ? 0 : p.found % sample, "byte", "bytes");
        out.append(" left over)");
        break;
    }
    }
    return out;
}

} // namespace recording
