// Results into an HDF5 file through hdf5file::Writer: /ft, /time (seconds)
// and /saturated as the columns say, the set-up on the root.  The library
// writes the file by path: the OutputSink's temporary file, which its commit
// gives the final name.  The file is made with the first samples written
// (or at the end, for none), once their rate and filter are known.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "output_sink.hpp"
#include "result_sink.hpp"
#include <hdf5file/error.hpp>
#include <hdf5file/writer.hpp>

namespace veltrox_cli {

class Hdf5Sink : public ResultSink {
public:
    // layout: the file's datasets and root attributes, asked for when the
    // file is made.  columns.times must be None or Seconds.
    Hdf5Sink(OutputSink& out, std::string outputPath, const ResultColumns& columns,
             std::function<hdf5file::WriterLayout()> layout);

    void format(Chunk&) const override {} // the writer takes the numbers as they are
    void write(Chunk& chunk) override;
    void finish() override;

private:
    void open();
    [[noreturn]] void fail(const hdf5file::Error& e) const;

    OutputSink& out_;
    std::string outputPath_;
    ResultColumns columns_;
    std::function<hdf5file::WriterLayout()> layout_;
    std::optional<hdf5file::Writer> writer_;
};

} // namespace veltrox_cli
