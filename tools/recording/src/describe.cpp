#include <recording/problem.hpp>

namespace recording {
namespace {

// A field quoted in a message, shortened when it is long.
std::string quoted(std::string_view field) {
    constexpr std::size_t kShown = 40;
    std::string text = "\"" + std::string(field.substr(0, kShown));
    if (field.size() > kShown) {
        text += "...";
    }
    return text + "\"";
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string allowed(Widths widths) {
    if (widths.least == widths.most) {
        return std::to_string(widths.least);
    }
    return std::to_string(widths.least) + (widths.most == widths.least + 1 ? " or " : " to ") +
           std::to_string(widths.most);
}

std::string field(const Problem& p) {
    return "field " + std::to_string(p.field);
}

} // namespace

std::string describe(const Problem& p) {
    switch (p.fault) {
    case Fault::None:
        return {};
    case Fault::NotANumber:
        return field(p) + " is not a number: " + quoted(p.text);
    case Fault::NotFinite:
        return field(p) + " is not a finite number: " + quoted(p.text);
    case Fault::EmptyField:
        return field(p) + " is empty";
    case Fault::DecimalComma:
        return quoted(p.text) + " has a decimal comma; numbers are written with a full stop";
    case Fault::MixedFirstLine:
        return field(p) + " is not a number: " + quoted(p.text) +
               ", the others are: neither a header nor a sample";
    case Fault::WrongWidth:
        return counted(p.found, "value", "values") + (p.afterTime ? " after the time" : "") +
               ", expected " + allowed(p.allowed);
    case Fault::HeaderWidth:
        return "the header has " + counted(p.found, "value column", "value columns") +
               (p.afterTime ? " after the time" : "") + ", expected " + allowed(p.allowed);
    case Fault::MissingAxes:
        return "the header names no column " + std::string(p.text);
    case Fault::NoValueColumn:
        return "no value after the time";
    case Fault::BinaryLength: {
        const std::uint64_t sample = p.allowed.least;
        return counted(p.found, "byte", "bytes") + ": not a whole number of samples of " +
               counted(sample, "byte", "bytes") + " (" +
               counted(sample == 0 ? 0 : p.found % sample, "byte", "bytes") + " left over)";
    }
    }
    return {};
}

} // namespace recording
