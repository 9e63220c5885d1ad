// Results as CSV text: a header of the time title, the axis names with
// their units and "saturated", then one line per sample.  Results are
// written in the shortest form that reads back exactly, or with the
// significant digits asked for; times from the input's text pass through
// unchanged.
#pragma once

#include <string>
#include <vector>

#include "output_sink.hpp"
#include "result_sink.hpp"

namespace veltrox_cli {

class CsvSink : public ResultSink {
public:
    // precision: significant digits of the results, 1 to 17; 0 for the
    // shortest text that reads back exactly.
    CsvSink(OutputSink& out, const ResultColumns& columns, std::string timeTitle,
            std::vector<std::string> axisTitles, int precision = 0);

    void begin() override;
    void format(Chunk& chunk) const override;
    void write(Chunk& chunk) override;

private:
    OutputSink& out_;
    ResultColumns columns_;
    std::string timeTitle_;
    std::vector<std::string> axisTitles_;
    int precision_;
};

} // namespace veltrox_cli
