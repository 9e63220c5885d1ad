#include "sample_writer.hpp"

#include <cmath>
#include <cstring>

#include "command_error.hpp"
#include "csv_fields.hpp"
#include "number_text.hpp"

namespace veltrox_cli {
namespace {

void appendBinary(std::string& out, double v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v); // the host's order: little-endian on our targets
    out.append(bytes, sizeof bytes);
}

} // namespace

SampleWriter::SampleWriter(OutputFormat format, bool timeColumn, const SaturationLimits* saturation)
    : format_(format), timeColumn_(timeColumn), saturation_(saturation) {}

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

std::uint64_t SampleWriter::append(const ResultRows& r, std::string& out) const {
    std::uint64_t flagged = 0;
    for (std::size_t row = 0; row < r.rows; ++row) {
        const double* results = r.results + row * r.axes;
        const bool flag =
            saturation_ != nullptr && saturated(r.voltages + row * r.channels, results);
        flagged += flag ? 1 : 0;
        if (format_ == OutputFormat::Csv) {
            if (timeColumn_) {
                if (r.timeTexts != nullptr) {
                    out += r.timeTexts[row];
                } else {
                    appendNumber(out, r.timeValues[row]);
                }
                out += ',';
            }
            for (std::size_t a = 0; a < r.axes; ++a) {
                if (a != 0) {
                    out += ',';
                }
                appendNumber(out, results[a]);
            }
            if (saturation_ != nullptr) {
                out += flag ? ",1" : ",0";
            }
            out += '\n';
        } else {
            if (timeColumn_) {
                double t = 0.0;
                if (r.timeValues != nullptr) {
                    t = r.timeValues[row];
                } else if (!parseNumber(r.timeTexts[row], t)) {
                    throw CommandError("the time column holds \"" + std::string(r.timeTexts[row]) +
                                       "\", which f64 output cannot hold");
                }
                appendBinary(out, t);
            }
            for (std::size_t a = 0; a < r.axes; ++a) {
                appendBinary(out, results[a]);
            }
            if (saturation_ != nullptr) {
                appendBinary(out, flag ? 1.0 : 0.0);
            }
        }
    }
    return flagged;
}

} // namespace veltrox_cli
