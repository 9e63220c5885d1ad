// What the window knows of its samples when a recording starts, made into
// the recording's set-up (the columns, the times, the voltages, the root's
// attributes as `veltrox convert` writes them), and the times it stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "input_files.hpp"
#include "recorder.hpp"
#include "sample_format.hpp"
#include <hdf5file/writer.hpp>

namespace pendraview {

struct RecordingSource {
    ColumnLayout layout;           // the units of the forces and torques
    bool timed = false;            // the samples carry their own times
    double rate = 0.0;             // --rate; 0 when not given
    std::size_t gauges = 0;        // with voltages in; 0 for forces in
    std::size_t channels = 0;      // the voltages' width: the gauges, and the thermistor
    hdf5file::RootAttributes root; // the conversion's set-up (voltages in)
    std::vector<double> bias;      // the tare in force: voltages, or forces
    // The bias of each tare by its number (TareControl::BiasOf).
    std::function<std::vector<double>(std::uint64_t)> biasOf;
    std::vector<InputFile> inputs; // what the recording must not replace
};

Recorder::Setup RecordingSetup(const RecordingSource& source);

// The times stored for samples, the first of them the seen-th since the
// start: their own, or else their number over rate; none when the
// recording has no times.
void RecordingTimes(const std::vector<Sample>& samples, std::uint64_t seen, bool timed, double rate,
                    std::vector<double>& times);

} // namespace pendraview
