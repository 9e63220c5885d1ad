#include "recorder.hpp"

#include <sys/stat.h>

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

Recorder::Recorder(const std::string& path, const Setup& setup) : path_(path) {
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
    for (const Sample& sample : samples) {
        values_.insert(values_.end(), sample.values.begin(), sample.values.end());
        flags_.push_back(sample.saturated ? 1 : 0);
    }
    try {
        writer_->Append(values_, times, flags_, volts);
    } catch (const hdf5file::Error& e) {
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

void Recorder::Finish() {
    try {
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
