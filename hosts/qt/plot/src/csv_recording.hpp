// The readers behind ReadForceRecording, one per kind of file.
#pragma once

#include <QFile>
#include <QString>

#include "recording_file.hpp"

namespace pendraplot {

// Reads an open CSV file; path names it in messages.
void ReadCsvRecording(const QString& path, QFile& input, SampleSink& sink);

// Reads the HDF5 file at path (the layout veltrox convert writes).
void ReadHdf5Recording(const QString& path, SampleSink& sink);

} // namespace pendraplot
