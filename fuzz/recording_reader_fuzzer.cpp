// The reader of recordings that `veltrox convert` uses, on arbitrary bytes:
// the first line inspected for a header and the channel count, the rest read
// as one block, once whole and once split at a line feed into two blocks.
//
// Input: one byte of options (bit 0: a time column), then the recording.
//
// Checks: the reader never fails other than by its CsvError; the rows it
// reports are consistent (values, times, lines); every value is finite and
// reads back, to the bit, from its shortest text, which the command's number
// writer writes as std::to_chars does; and reading the text in
// two blocks gives the same rows, at the same lines, as reading it in one.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "csv_fields.hpp"
#include "csv_reader.hpp"
#include "fuzz_support.hpp"
#include "number_text.hpp"

namespace {

struct Outcome {
    bool failed = false;
    std::uint64_t line = 0;
    veltrox_cli::CsvRows rows;
};

Outcome read(std::string_view text, std::size_t channels, bool timeColumn) {
    Outcome o;
    try {
        veltrox_cli::parseCsvBlock(text, channels, timeColumn, o.rows);
    } catch (const veltrox_cli::CsvError& e) {
        o.failed = true;
        o.line = e.line();
    }
    return o;
}

void checkRows(const veltrox_cli::CsvRows& rows, std::size_t channels, bool timeColumn) {
    if (rows.values.size() != rows.rows() * channels) {
        fuzzing::Fail("the values do not fill whole rows");
    }
    if (timeColumn != (rows.times.size() == rows.rows()) && rows.rows() > 0) {
        fuzzing::Fail("the time texts do not match the rows");
    }
    for (std::size_t r = 0; r < rows.rows(); ++r) {
        if (rows.lineOfRow[r] >= rows.lines ||
            (r > 0 && rows.lineOfRow[r] <= rows.lineOfRow[r - 1])) {
            fuzzing::Fail("the lines of the rows are out of order");
        }
    }
    for (double v : rows.values) {
        if (!std::isfinite(v)) {
            fuzzing::Fail("a value that is not finite");
        }
        char text[32];
        const std::to_chars_result t = std::to_chars(text, text + sizeof text, v);
        char written[veltrox_cli::kShortestLength];
        const char* end = veltrox_cli::writeShortest(written, v);
        if (std::string_view(written, static_cast<std::size_t>(end - written)) !=
            std::string_view(text, static_cast<std::size_t>(t.ptr - text))) {
            fuzzing::Fail("the command's number writer differs from std::to_chars");
        }
        double back = 0.0;
        if (!veltrox_cli::parseNumber(
                std::string_view(text, static_cast<std::size_t>(t.ptr - text)), back) ||
            std::memcmp(&back, &v, sizeof v) != 0) {
            fuzzing::Fail("a value does not read back from its shortest text");
        }
    }
}

bool sameBits(const double* a, const double* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool timeColumn = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nl = input.find('\n');
    const std::string_view first = input.substr(0, nl);
    veltrox_cli::CsvStart start;
    try {
        start = veltrox_cli::inspectFirstLine(first, timeColumn);
    } catch (const veltrox_cli::CsvError&) {
        return 0;
    }
    if (start.blank || nl == std::string_view::npos) {
        return 0;
    }
    const std::string_view body = input.substr(nl + 1);
    // The first line of a recording without a header is a sample: the body
    // has the same channels.
    const Outcome whole = read(body, start.channels, timeColumn);
    checkRows(whole.rows, start.channels, timeColumn);

    // The same text in two blocks, split after a line feed.
    const std::size_t cut = body.find('\n', body.size() / 2);
    if (cut == std::string_view::npos) {
        return 0;
    }
    const Outcome a = read(body.substr(0, cut + 1), start.channels, timeColumn);
    const Outcome b = read(body.substr(cut + 1), start.channels, timeColumn);
    if (a.failed) {
        if (!whole.failed || whole.line != a.line) {
            fuzzing::Fail("the first block fails where the whole text does not");
        }
        return 0;
    }
    if (b.failed != whole.failed || (b.failed && whole.line != a.rows.lines + b.line)) {
        fuzzing::Fail("the second block fails elsewhere than the whole text");
    }
    if (!whole.failed) {
        if (a.rows.values.size() + b.rows.values.size() != whole.rows.values.size() ||
            !sameBits(a.rows.values.data(), whole.rows.values.data(), a.rows.values.size()) ||
            !sameBits(b.rows.values.data(), whole.rows.values.data() + a.rows.values.size(),
                      b.rows.values.size())) {
            fuzzing::Fail("two blocks read other values than one");
        }
        if (a.rows.lines + b.rows.lines != whole.rows.lines) {
            fuzzing::Fail("two blocks count other lines than one");
        }
    }
    return 0;
}
