/*
 * Picks the reader by the file's first bytes, whatever its name.
 */
#include "recording_file.hpp"

#include <QFile>

#include "csv_recording.hpp"

namespace pendraplot {
namespace {

// The first bytes of every HDF5 file.
constexpr char kHdf5Signature[] = "\x89HDF\r\n\x1a\n";

} // namespace

void ReadForceRecording(const QString& path, SampleSink& sink) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw RecordingError(path.toStdString() + ": " + file.errorString().toStdString());
    }
    // Peeking leaves the position at the start, so the CSV reader gets the file from its first
    // byte. The - 1 drops the literal's closing null, leaving eight bytes.
    const QByteArray start = file.peek(sizeof kHdf5Signature - 1);
    if (start == QByteArray(kHdf5Signature, sizeof kHdf5Signature - 1)) {
        file.close();
        ReadHdf5Recording(path, sink);
        return;
    }
    ReadCsvRecording(path, file, sink);
}

} // namespace pendraplot
