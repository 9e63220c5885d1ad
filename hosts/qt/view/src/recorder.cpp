#include "recorder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include <hdf5file/error.hpp>

namespace pendraview {

namespace {

// The library's message names the temporary file: name the user's instead.
std::string Named(std::string what, const std::string& temporary, const std::string& path) {
    if (!temporary.empty() && what.compare(0, temporary.size(), temporary) == 0) {
        what.replace(0, temporary.size(), path);
    }
    return what;
}

} // namespace

Recorder::Recorder(const std::string& path, const Setup& setup)
    : path_(path), biasAttribute_(setup.biasAttribute), bias_(setup.bias), biasOf_(setup.biasOf) {
    // The finished file takes the path's place: never that of a file read.
    if (const std::string replaced = ReplacedInput(path, setup.inputs); !replaced.empty()) {
        throw RecordError(replaced);
    }
    // The library writes by path: a FIFO or a device cannot take it (and
    // opening a FIFO would wait for a reader).
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        throw RecordError(path + ": a recording needs a regular file");
    }
    // The HDF5 library opens its file by name: a named temporary.
    file_ =
        std::make_unique<files::FileReplacement>(path, files::ReplacementOptions{.named = true});
    if (file_->failed()) {
        throw RecordError(file_->error().message());
    }
    if (file_->method() == files::ReplacementMethod::InPlace) {
        // A regular file, but the recording is made beside it until it is
        // finished, and that is what its folder does not allow.
        file_->abandon();
        throw RecordError(path + ": no new file may be made in its folder, where a recording " +
                          "is written until it is finished");
    }
    if (file_->method() != files::ReplacementMethod::Rename &&
        file_->method() != files::ReplacementMethod::CopyIn) {
        file_->abandon();
        throw RecordError(path + ": a recording needs a regular file");
    }
    hdf5file::WriterLayout layout;
    for (std::size_t c = 0; c < kComponents; ++c) {
        layout.columns.push_back(
            {std::string(kComponentNames[c]), c < Tx ? setup.forceUnit : setup.torqueUnit});
    }
    layout.time = setup.times;
    layout.saturated = true;
    layout.voltageColumns = setup.voltageColumns;
    layout.root = setup.root;
    try {
        writer_.emplace(file_->temporaryPath(), std::move(layout));
    } catch (const hdf5file::Error& e) {
        file_->abandon();
        throw RecordError(Named(e.what(), file_->temporaryPath(), path_));
    }
}

Recorder::~Recorder() {
    if (!finished_) {
        writer_.reset(); // closes the file quietly before it is removed
        file_->abandon();
    }
}

void Recorder::Append(const std::vector<Sample>& samples, std::span<const double> times,
                      std::span<const double> volts) {
    values_.clear();
    flags_.clear();
    const std::size_t kept = tares_.size();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        values_.insert(values_.end(), sample.values.begin(), sample.values.end());
        flags_.push_back(sample.saturated ? 1 : 0);
        if (tares_.empty() || tares_.back().second != sample.tare) {
            tares_.emplace_back(samples_ + i, sample.tare);
        }
    }
    try {
        writer_->Append(values_, times, flags_, volts);
    } catch (const hdf5file::Error& e) {
        tares_.resize(kept);
        throw RecordError(Named(e.what(), file_->temporaryPath(), path_));
    }
    samples_ += samples.size();
    if (!times.empty()) {
        if (!first_) {
            first_ = times.front();
        }
        last_ = times.back();
    }
}

void Recorder::WriteTares() {
    if (!biasOf_ || tares_.empty()) {
        return;
    }
    // The tare of the first sample: the one in force at the start may have
    // changed before the first sample came.
    const std::vector<double> first = biasOf_(tares_.front().second);
    if (first != bias_) {
        writer_->SetRootNumbers(biasAttribute_, first);
    }
    if (tares_.size() == 1) {
        return;
    }
    std::vector<std::vector<double>> biases;
    std::size_t width = 0;
    std::vector<double> rows;
    for (const auto& [row, number] : tares_) {
        rows.push_back(static_cast<double>(row));
        biases.push_back(biasOf_(number));
        width = std::max(width, biases.back().size());
    }
    std::vector<double> flat;
    for (const std::vector<double>& bias : biases) {
        for (std::size_t k = 0; k < width; ++k) {
            flat.push_back(k < bias.size() ? bias[k] : std::numeric_limits<double>::quiet_NaN());
        }
    }
    writer_->SetRootNumbers("tare_rows", rows);
    writer_->SetRootNumbers("tare_biases", flat);
}

void Recorder::Finish() {
    try {
        WriteTares();
        writer_->Close();
    } catch (const hdf5file::Error& e) {
        throw RecordError(Named(e.what(), file_->temporaryPath(), path_));
    }
    if (!file_->commit()) {
        throw RecordError(file_->error().message());
    }
    finished_ = true;
}

} // namespace pendraview
