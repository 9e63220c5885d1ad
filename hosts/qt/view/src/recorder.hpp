// Writes what arrives to an HDF5 file with the layout `veltrox convert
// --output-format hdf5` writes (forces and torques, times, saturation, the
// set-up on the root) and, for live voltages, the voltages too.  The file
// appears under its name only when the recording is finished: until then
// the HDF5 library writes a new file beside it (files::FileReplacement),
// which a failure or an abandoned recording removes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "input_files.hpp"
#include "sample_format.hpp"
#include <files/file_replacement.hpp>
#include <hdf5file/writer.hpp>

namespace pendraview {

// Why a recording could not be started, written or finished, with the file's name.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Recorder {
public:
    struct Setup {
        std::string forceUnit, torqueUnit;
        bool times = false;                      // the samples have times (their own, or a rate's)
        std::vector<std::string> voltageColumns; // empty: no voltages
        hdf5file::RootAttributes root;
        std::vector<InputFile> inputs; // files read, which the recording must not replace
        // The root's attribute of the tare (bias_voltages or bias_forces), the
        // tare in force as the recording starts (root holds it too), and the
        // bias of each tare by its number (Sample::tare), for the tares the
        // samples turn out to be less of.
        std::string biasAttribute;
        std::vector<double> bias;
        std::function<std::vector<double>(std::uint64_t)> biasOf;
    };
    // Refuses (RecordError) a path that is no regular file or new name, one
    // of the inputs, or a file the library cannot make.
    Recorder(const std::string& path, const Setup& setup);
    // An unfinished recording is abandoned: no file appears.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Appends samples (times one each when the set-up has times, volts
    // samples x voltage columns when it has voltages).  Throws RecordError.
    void Append(const std::vector<Sample>& samples, std::span<const double> times,
                std::span<const double> volts);
    // Closes the file and gives it its name.  Throws RecordError.  The tare
    // attribute is that of the first sample recorded; when the tare changed
    // during the recording, tare_rows holds the first row of each tare in
    // force and tare_biases their biases, a row of equal width each (NaN for
    // no tare).
    void Finish();

    const std::string& Path() const noexcept { return path_; }
    std::uint64_t Samples() const noexcept { return samples_; }
    // The time of the first and the last sample recorded, when timed.
    std::optional<double> First() const noexcept { return first_; }
    std::optional<double> Last() const noexcept { return last_; }

private:
    void WriteTares();

    std::string path_;
    std::unique_ptr<files::FileReplacement> file_;
    std::optional<hdf5file::Writer> writer_;
    std::vector<double> values_;
    std::vector<std::uint8_t> flags_;
    std::string biasAttribute_;
    std::vector<double> bias_;
    std::function<std::vector<double>(std::uint64_t)> biasOf_;
    // Each tare in force, from its first row on: (row, tare number).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> tares_;
    std::uint64_t samples_ = 0;
    std::optional<double> first_, last_;
    bool finished_ = false;
};

} // namespace pendraview
