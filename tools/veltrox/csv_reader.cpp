#include "csv_reader.hpp"

#include <algorithm>
#include <cstring>

#include "csv_fields.hpp"

namespace veltrox_cli {
namespace {

// A field quoted in a message, shortened when it is long.
std::string quoted(std::string_view field) {
    constexpr std::size_t kShown = 40;
    std::string text(field.substr(0, kShown));
    if (field.size() > kShown) {
        text += "...";
    }
    return "\"" + text + "\"";
}

std::string countMessage(std::size_t found, std::size_t expected) {
    return std::to_string(found) + (found == 1 ? " value" : " values") + ", expected " +
           std::to_string(expected) + " (one per channel)";
}

// The problem of a line as a message.
[[noreturn]] void raiseProblem(std::uint64_t line, const LineFields& f, std::string_view text,
                               std::size_t channels, bool timeColumn) {
    switch (f.problem) {
    case FieldProblem::NotANumber:
        throw CsvError(line, "field " + std::to_string(f.badIndex) +
                                 " is not a number: " + quoted(f.badField));
    case FieldProblem::EmptyField:
        throw CsvError(line, "field " + std::to_string(f.badIndex) + " is empty");
    case FieldProblem::TooManyFields:
    case FieldProblem::Ok:
        break;
    }
    const std::size_t fields = splitText(text, nullptr, 0);
    const std::size_t values = timeColumn && fields > 0 ? fields - 1 : fields;
    throw CsvError(line, countMessage(values, channels));
}

} // namespace

CsvStart inspectFirstLine(std::string_view line, bool timeColumn) {
    CsvStart start;
    if (isBlankLine(line)) {
        start.blank = true;
        return start;
    }
    double scratch[64];
    const LineFields f = splitNumbers(line, timeColumn, scratch, 0);
    // With room for no value, a numeric line stops at its first number with
    // TooManyFields; a header stops at a field that is not a number.
    bool numeric = f.problem == FieldProblem::TooManyFields || f.problem == FieldProblem::Ok;
    if (numeric) {
        // Read the whole line: a later field may still not be a number.
        const std::size_t fields = splitText(line, nullptr, 0);
        std::vector<double> values(fields);
        const LineFields all = splitNumbers(line, timeColumn, values.data(), values.size());
        numeric = all.problem == FieldProblem::Ok;
        if (!numeric && all.problem == FieldProblem::EmptyField) {
            raiseProblem(0, all, line, 0, timeColumn);
        }
        if (numeric) {
            start.channels = timeColumn ? all.count - 1 : all.count;
        }
    } else if (f.problem == FieldProblem::EmptyField) {
        raiseProblem(0, f, line, 0, timeColumn);
    }
    if (!numeric) {
        start.header = true;
        const std::size_t fields = splitText(line, nullptr, 0);
        std::vector<std::string_view> names(fields);
        splitText(line, names.data(), names.size());
        start.names.assign(names.begin(), names.end());
        start.channels = timeColumn && fields > 0 ? fields - 1 : fields;
    }
    if (start.channels == 0) {
        throw CsvError(0, timeColumn ? "no channel after the time column" : "no channel");
    }
    return start;
}

std::size_t completeLinesLength(std::string_view text) noexcept {
    const std::size_t last = text.rfind('\n');
    return last == std::string_view::npos ? 0 : last + 1;
}

void parseCsvBlock(std::string_view block, std::size_t channels, bool timeColumn, CsvRows& rows) {
    rows.clear();
    // Room for one value more than a sample holds, so that a line with too
    // many is told from one with exactly enough.
    std::size_t line = 0;
    std::size_t begin = 0;
    while (begin < block.size()) {
        const void* nl = std::memchr(block.data() + begin, '\n', block.size() - begin);
        const std::size_t end =
            nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - block.data())
                          : block.size();
        const std::string_view text = block.substr(begin, end - begin);
        const std::size_t at = rows.values.size();
        rows.values.resize(at + channels);
        const LineFields f = splitNumbers(text, timeColumn, rows.values.data() + at, channels);
        if (f.problem != FieldProblem::Ok || f.count != channels + (timeColumn ? 1 : 0)) {
            rows.values.resize(at);
            rows.lines = line; // the lines before this one
            if (f.count == 0 && f.problem == FieldProblem::Ok) {
                // A blank line.
            } else if (f.problem == FieldProblem::Ok) {
                const std::size_t values = timeColumn && f.count > 0 ? f.count - 1 : f.count;
                throw CsvError(line, countMessage(values, channels));
            } else {
                raiseProblem(line, f, text, channels, timeColumn);
            }
        } else {
            if (timeColumn) {
                rows.times.push_back(f.firstField);
            }
            rows.lineOfRow.push_back(static_cast<std::uint32_t>(line));
        }
        ++line;
        begin = end + 1;
    }
    rows.lines = line;
}

} // namespace veltrox_cli
