#include "csv_sink.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "number_text.hpp"

namespace veltrox_cli {

CsvSink::CsvSink(OutputSink& out, const ResultColumns& columns, std::string timeTitle,
                 std::vector<std::string> axisTitles, int precision)
    : out_(out), columns_(columns), timeTitle_(std::move(timeTitle)),
      axisTitles_(std::move(axisTitles)), precision_(precision) {}

void CsvSink::begin() {
    std::string line;
    if (columns_.times != ResultColumns::Times::None) {
        line += timeTitle_;
        line += ',';
    }
    for (std::size_t i = 0; i < axisTitles_.size(); ++i) {
        line += (i == 0 ? "" : ",") + axisTitles_[i];
    }
    if (columns_.saturation) {
        line += ",saturated";
    }
    line += '\n';
    out_.write(line);
}

void CsvSink::format(Chunk& c) const {
    using Times = ResultColumns::Times;
    c.out.clear();
    const std::size_t rows = c.samples;
    const std::size_t axes = columns_.axes;
    const std::string_view* texts = columns_.times == Times::Texts ? c.rows.times.data() : nullptr;
    const double* times = columns_.times == Times::Values    ? c.timeValues.data()
                          : columns_.times == Times::Seconds ? c.seconds.data()
                                                             : nullptr;
    // Room for some rows at a time (a double takes at most 24 characters),
    // then each value written in place; the string is never filled with
    // more than what is written plus one stretch of rows.
    constexpr std::size_t kNumber = kShortestLength + 1;
    constexpr std::size_t kRowsAhead = 512;
    const std::size_t rowRoom = (axes + 2) * kNumber + 4;
    std::string& out = c.out;
    // The whole room at once: growing the string stretch by stretch would
    // copy it to new memory again and again.
    std::size_t whole = rows * rowRoom;
    if (texts != nullptr) {
        for (std::size_t k = 0; k < rows; ++k) {
            whole += texts[k].size();
        }
    }
    out.reserve(whole);
    char* p = out.data();
    std::size_t roomUntil = 0; // the row before which room has been made
    const auto makeRoom = [&](std::size_t row) {
        std::size_t room = 0;
        const std::size_t until = std::min(rows, row + kRowsAhead);
        for (std::size_t k = row; k < until; ++k) {
            room += rowRoom + (texts != nullptr ? texts[k].size() : 0);
        }
        const std::size_t used = static_cast<std::size_t>(p - out.data());
        out.resize(used + room);
        p = out.data() + used;
        roomUntil = until;
    };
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
    const bool timed = columns_.times != Times::None;
    for (std::size_t row = 0; row < rows; ++row) {
        if (row == roomUntil) {
            makeRoom(row);
        }
        if (texts != nullptr) {
            std::memcpy(p, texts[row].data(), texts[row].size());
            p += texts[row].size();
            *p++ = ',';
        } else if (timed) {
            p = writeShortest(p, times[row]);
            *p++ = ',';
        }
        const double* results = c.results.data() + row * axes;
        for (std::size_t a = 0; a < axes; ++a) {
            result(results[a]);
            *p++ = ',';
        }
        if (columns_.saturation) {
            *p++ = c.flags[row] != 0 ? '1' : '0';
        } else if (axes > 0 || timed) {
            --p; // no comma after the last value
        }
        *p++ = '\n';
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

void CsvSink::write(Chunk& c) {
    out_.writeDirect(c.out);
}

} // namespace veltrox_cli
