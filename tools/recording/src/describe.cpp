// The words of a problem.  Built by appending to one string: GCC 12 at -O2
// and above warns falsely (-Wrestrict) on a literal added to a std::string.
#include <recording/problem.hpp>

namespace recording {
namespace {

// A field quoted in a message, shortened when it is long.
void appendQuoted(std::string& out, std::string_view field) {
    // Counted in bytes: a field of exactly 40 is shown whole, one of 41 shows its first 40
    // followed by "...".
    constexpr std::size_t kShown = 40;
    out += '"';
    out.append(field.substr(0, kShown));
    if (field.size() > kShown) {
        out.append("...");
    }
    out += '"';
}

// Only a count of exactly 1 takes the singular, so zero reads "0 bytes".
void appendCount(std::string& out, std::uint64_t count, std::string_view one,
                 std::string_view many) {
    out.append(std::to_string(count));
    out += ' ';
    out.append(count == 1 ? one : many);
}

// Widths of 6 to 6 read "6", 6 to 7 "6 or 7", and 6 to 8 "6 to 8".
void appendAllowed(std::string& out, Widths widths) {
    out.append(std::to_string(widths.least));
    if (widths.least != widths.most) {
        out.append(widths.most == widths.least + 1 ? " or " : " to ");
        out.append(std::to_string(widths.most));
    }
}

// Problem counts fields from 1, so the number is printed as it stands.
void appendField(std::string& out, const Problem& p) {
    out.append("field ");
    out.append(std::to_string(p.field));
}

} // namespace

// Which members of the problem are read depends on the fault. The line number is left out, and
// Fault::None gives an empty string, as would a new fault without a case here.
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
    // No field number is printed: the row reader sets it to 0 for this fault.
    case Fault::DecimalComma:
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
        out.append(p.text);
        break;
    case Fault::NoValueColumn:
        out.append("no value after the time");
        break;
    case Fault::BinaryLength: {
        // For this fault allowed.least holds the size of a sample in bytes, not a count of values.
        // With 100 bytes found and samples of 56, the message ends in "(44 bytes left over)".
        const std::uint64_t sample = p.allowed.least;
        appendCount(out, p.found, "byte", "bytes");
        out.append(": not a whole number of samples of ");
        appendCount(out, sample, "byte", "bytes");
        out.append(" (");
        // A sample size of zero would make the remainder a division by zero, so it is reported as
        // nothing left over.
        appendCount(out, sample == 0 ? 0 : p.found % sample, "byte", "bytes");
        out.append(" left over)");
        break;
    }
    }
    return out;
}

} // namespace recording
