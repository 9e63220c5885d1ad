// Results as raw f64 values in the machine's byte order (little-endian on
// our targets), sample after sample: the time in seconds first when there
// is one, the axes, then 1.0 or 0.0 for saturation when asked.
#pragma once

#include "output_sink.hpp"
#include "result_sink.hpp"

namespace veltrox_cli {

class F64Sink : public ResultSink {
public:
    F64Sink(OutputSink& out, const ResultColumns& columns) : out_(out), columns_(columns) {}

    // Throws CommandError for a time text that is no number.
    void format(Chunk& chunk) const override;
    void write(Chunk& chunk) override { out_.writeDirect(chunk.out); }

private:
    OutputSink& out_;
    ResultColumns columns_;
};

} // namespace veltrox_cli
