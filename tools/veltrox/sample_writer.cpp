/*
 * Turns blocks of result rows into output bytes appended to a string, as CSV text or as raw
 * doubles for the other formats. When saturation limits are set, append reads one flag per row
 * from the block, so flag has to be run on the same rows before it. The header, the CSV rows and
 * the binary rows share one column order: time, axes, saturation. No method changes the writer,
 * whose settings are fixed at construction.
 */
#include "sample_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "command_error.hpp"
#include "number_text.hpp"
#include <recording/numbers.hpp>

namespace veltrox_cli {
// The limits are kept by pointer, not copied, so they must outlive the writer; null turns the
// saturation column off.
SampleWriter::SampleWriter(OutputFormat format, bool timeColumn, const SaturationLimits* saturation,
                           int precision)
    : format_(format), timeColumn_(timeColumn), saturation_(saturation), precision_(precision) {}

std::string SampleWriter::header(std::string_view timeTitle,
                                 const std::vector<std::string>& axes) const {
    if (format_ != OutputFormat::Csv) {
        return {};
    }
    std::string line;
    if (timeColumn_) {
        line += timeTitle;
        line += ',';
    }
    for (std::size_t i = 0; i < axes.size(); ++i) {
        line += (i == 0 ? "" : ",") + axes[i];
    }
    if (saturation_ != nullptr) {
        line += ",saturated";
    }
    line += '\n';
    return line;
}

// One value out of range is enough. A value exactly on a limit does not count, and loads are
// compared by magnitude, so -12 exceeds a limit of 10. volts must hold at least
// saturation_->gauges values, and results one for each entry of maxLoads.
bool SampleWriter::saturated(const double* volts, const double* results) const {
    for (std::size_t g = 0; g < saturation_->gauges; ++g) {
        if (volts[g] < saturation_->lowVolts || volts[g] > saturation_->highVolts) {
            return true;
        }
    }
    for (std::size_t a = 0; a < saturation_->maxLoads.size(); ++a) {
        if (std::fabs(results[a]) > saturation_->maxLoads[a]) {
            return true;
        }
    }
    return false;
}

std::uint64_t SampleWriter::flag(const ResultRows& r, std::vector<std::uint8_t>& flags) const {
    flags.resize(r.rows);
    std::uint64_t flagged = 0;
    for (std::size_t row = 0; row < r.rows; ++row) {
        // Both arrays are stored row by row: with 6 channels, row 2 starts at voltages + 12.
        const bool f = saturated(r.voltages + row * r.channels, r.results + row * r.axes);
        flags[row] = f ? 1 : 0;
        flagged += f ? 1 : 0;
    }
    return flagged;
}

void SampleWriter::append(const ResultRows& r, std::string& out) const {
    // Room for some rows at a time (a double takes at most 24 characters),
    // then each value written in place; the string is never filled with
    // more than what is written plus one stretch of rows.
    constexpr std::size_t kNumber = kShortestLength + 1;
    constexpr std::size_t kRowsAhead = 512;
    // The 2 stands for the time and the flag: 3 axes give 5 × 25 + 4 = 129 characters. Time texts
    // can be of any length, so their sizes are added separately.
    const std::size_t rowRoom = (r.axes + 2) * kNumber + 4;
    const std::size_t start = out.size();
    // The whole room at once: growing the string stretch by stretch would
    // copy it to new memory again and again.
    std::size_t whole = r.rows * rowRoom;
    if (r.timeTexts != nullptr) {
        for (std::size_t k = 0; k < r.rows; ++k) {
            whole += r.timeTexts[k].size();
        }
    }
    out.reserve(start + whole);
    char* p = out.data() + start;
    std::size_t roomUntil = 0; // the row before which room has been made
    const auto makeRoom = [&](std::size_t row) {
        std::size_t room = 0;
        const std::size_t until = std::min(r.rows, row + kRowsAhead);
        for (std::size_t k = row; k < until; ++k) {
            room += rowRoom + (r.timeTexts != nullptr ? r.timeTexts[k].size() : 0);
        }
        // resize may move the string's memory, so p is kept as an offset across it and then set
        // again.
        const std::size_t used = static_cast<std::size_t>(p - out.data());
        out.resize(used + room);
        p = out.data() + used;
        roomUntil = until;
    };
    const auto number = [&p](double v) { p = writeShortest(p, v); };
    // A result with the precision asked for: to_chars's general form, at
    // most kShortestLength characters for 17 digits.
    const auto result = [&p, this](double v) {
        if (precision_ == 0) {
            p = writeShortest(p, v);
        } else {
            p = std::to_chars(p, p + kShortestLength, v, std::chars_format::general, precision_)
                    .ptr;
        }
    };
    const auto binary = [&p](double v) {
        std::memcpy(p, &v, sizeof v); // the host's order: little-endian on our targets
        p += sizeof v;
    };
    for (std::size_t row = 0; row < r.rows; ++row) {
        // Both are 0 at the start, so the first row makes room too; with 1000 rows it happens
        // again at row 512.
        if (row == roomUntil) {
            makeRoom(row);
        }
        const double* results = r.results + row * r.axes;
        // r.flags is read only when limits are set, and may be null otherwise.
        const bool flag = saturation_ != nullptr && r.flags[row] != 0;
        if (format_ == OutputFormat::Csv) {
            if (timeColumn_) {
                // CSV prefers the time's own text, which is copied through unchanged; the binary
                // branch prefers the numeric value and parses the text only when there is none.
                if (r.timeTexts != nullptr) {
                    const std::string_view t = r.timeTexts[row];
                    std::memcpy(p, t.data(), t.size());
                    p += t.size();
                } else {
                    number(r.timeValues[row]);
                }
                *p++ = ',';
            }
            for (std::size_t a = 0; a < r.axes; ++a) {
                result(results[a]);
                *p++ = ',';
            }
            // Each axis value has left a comma behind it, which the flag needs in front of it.
            if (saturation_ != nullptr) {
                *p++ = flag ? '1' : '0';
            } else if (r.axes > 0 || timeColumn_) {
                --p; // no comma after the last value
            }
            *p++ = '\n';
        } else {
            if (timeColumn_) {
                double t = 0.0;
                if (r.timeValues != nullptr) {
                    t = r.timeValues[row];
                } else if (!recording::parseNumber(r.timeTexts[row], t)) {
                    // Drops the rows already written by this call, so that the caller's string is
                    // as long as before when the exception leaves.
                    out.resize(start);
                    throw CommandError("the time column holds \"" + std::string(r.timeTexts[row]) +
                                       "\", which f64 output cannot hold");
                }
                binary(t);
            }
            for (std::size_t a = 0; a < r.axes; ++a) {
                binary(results[a]);
            }
            // The flag is stored as a double as well, so every column of a binary row is 8 bytes
            // wide.
            if (saturation_ != nullptr) {
                binary(flag ? 1.0 : 0.0);
            }
        }
    }
    // Cuts off the room made but not used, since most numbers are shorter than the space allowed
    // for them.
    out.resize(static_cast<std::size_t>(p - out.data()));
}

} // namespace veltrox_cli
