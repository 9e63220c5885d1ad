// pendra-view's recording of voltages as its window makes it (the input read
// and converted by the reading thread, the set-up and the times the window
// gives the recorder), checked with h5py against `veltrox convert
// --output-format hdf5` on the same voltages, and against NumPy's W.(v - b)
// from the calibration's matrix.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "force_conversion.hpp"
#include "recorder.hpp"
#include "recording_setup.hpp"
#include "sample_inbox.hpp"
#include "sample_processor.hpp"
#include "sample_stream.hpp"
#include "tare_control.hpp"
#include "view_options.hpp"

namespace {

using namespace pendraview;

// EXAMPLES_DIR must be a string literal, since it is joined to the next one at compile time. The
// slash at the end lets file names be appended directly.
const QString kCalibrations = EXAMPLES_DIR "/calibrations/";

struct Finished {
    // Stays -1 for a run that did not finish, so a check for 0 fails there too.
    int code = -1;
    QByteArray out, err;
};

// Blocks until the program ends and collects both of its outputs. Failures are told in the result
// rather than by an assertion, so each caller checks the code and prints err.
Finished Execute(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    Finished run;
    // The limit is one minute. A program that cannot be started also comes this way, since
    // waitForFinished returns false for it at once.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while its
        // program still runs.
        process.waitForFinished();
        run.err = "did not finish";
        return run;
    }
    // An exit code means something only after a normal exit; a program ended by a signal is given
    // -1 so that it cannot pass for a 0.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

struct Recording {
    std::vector<std::string> messages; // what the reading thread reported
    // Set only after the recorder has finished, so it is 0 when nothing arrived and when the
    // recorder threw.
    std::uint64_t samples = 0;
    std::string error; // the recorder's refusal, if any
};

// pendra-view with these arguments (its own command line, the input last),
// recording everything that arrives into path, as the window records it.
Recording RecordAsTheWindowDoes(const QStringList& arguments, const QString& path,
                                std::vector<InputFile> inputs = {}) {
    // The input is read to its end and kept in batches first, and only then is the recorder made
    // and fed. The path is therefore checked and opened after all reading is done, and a refused
    // path still leaves the messages of the reading in the result.
    Recording result;
    // The program's name goes first because the parser takes a whole command line, as from argv.
    const ParsedOptions parsed = ParseViewOptions(QStringList{"pendra-view"} + arguments);
    // An EXPECT and not an ASSERT, here and for the descriptor below: ASSERT returns without a
    // value, which a function returning a Recording does not allow.
    EXPECT_EQ(parsed.action, ParsedOptions::Action::Run) << parsed.text.toStdString();
    const ViewOptions& options = parsed.options;
    ConversionSetup setup;
    setup.calibrationFile = options.calibrationFile.toStdString();
    setup.choice.calibration = options.calibration;
    setup.choice.forceUnits = options.forceUnits;
    setup.choice.torqueUnits = options.torqueUnits;
    setup.choice.transforms = options.transforms;
    setup.choice.tempComp = options.tempComp;
    setup.script = options.script.toStdString();
    // The conversion, the tare and the inbox are declared before the stream that is given them by
    // pointer or reference, so they are destroyed after it. Keep this order.
    ForceConversion conversion(setup);

    TareControl tare;
    // The callback is empty because the loop below asks for batches by itself. Waiting when full
    // is chosen since the tests count every sample and compare every row.
    SampleInbox inbox(
        1 << 22, [] {}, SampleInbox::WhenFull::Wait);
    SampleStream::Options input;
    input.fd = ::open(options.input.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(input.fd, 0) << options.input.toStdString();
    input.name = options.input.toStdString();
    input.conversion = &conversion;
    // Any format name other than f64 and f32 is read as text.
    input.format = options.inputFormat == "f64"   ? SampleStream::Options::Format::F64
                   : options.inputFormat == "f32" ? SampleStream::Options::Format::F32
                                                  : SampleStream::Options::Format::Text;
    input.timeColumn = options.timeColumn;
    input.channels = options.channels;
    input.biasRows = options.biasRows;
    input.chartRate = options.sampleRate;
    input.tare = &tare;
    // The callback writes into result, which therefore must not be returned or read before the
    // stream is stopped.
    SampleStream stream(input, inbox, [&](const std::string& m) { result.messages.push_back(m); });
    stream.Start();
    std::vector<SampleInbox::Batch> batches;
    for (;;) {
        SampleInbox::Batch batch = inbox.Take();
        // Copied before the batch is moved from, because the flag is still needed after the move.
        const bool ended = batch.ended;
        // A batch that marks the end may also carry samples, so it is stored before the flag is
        // acted on; empty batches are dropped, which lets the code below use
        // front().samples.front().
        if (!batch.samples.empty()) {
            batches.push_back(std::move(batch));
        }
        if (ended) {
            break;
        }
        // A short pause between two looks at the inbox, so that the loop does not keep a processor
        // busy while the reading thread works.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stream.Stop();
    // With no sample there is nothing to take the channels or the timing from: no file is made,
    // error stays empty and samples stays 0.
    if (batches.empty()) {
        return result;
    }
    RecordingSource source;
    source.layout.forceUnit = conversion.ForceUnits();
    source.layout.torqueUnit = conversion.TorqueUnits();
    // A time that is not a number marks a sample without one. The first sample decides for the
    // whole recording.
    source.timed = !std::isnan(batches.front().samples.front().time);
    source.rate = options.sampleRate;
    source.gauges = conversion.Gauges();
    source.channels = batches.front().channels;
    source.root = conversion.SetupAttributes();
    // The input has been read to its end by now, so this is the tare in force after the last
    // sample, not the one at the first row; biasOf is what finds the tare of a given number.
    source.bias = tare.Status().bias;
    source.biasOf = [&tare](std::uint64_t number) { return tare.BiasOf(number); };
    source.inputs = std::move(inputs);
    // Covers making the recorder as well as writing and finishing, so a refused path and a failed
    // write both end up in error. Other exceptions pass through to the test.
    try {
        Recorder recorder(path.toStdString(), RecordingSetup(source));
        std::vector<double> times;
        // The rows written before the current batch. Times made from a rate have to run on across
        // batches: after a first batch of 500 samples the second one starts at row 500, not at 0
        // again.
        std::uint64_t seen = 0;
        for (const auto& batch : batches) {
            // Fills times for this batch alone; the vector is reused from batch to batch.
            RecordingTimes(batch.samples, seen, source.timed, source.rate, times);
            recorder.Append(batch.samples, times, batch.volts);
            seen += batch.samples.size();
        }
        recorder.Finish();
        // Read after Finish, so an error while finishing leaves the count at 0.
        result.samples = recorder.Samples();
    } catch (const RecordError& e) {
        result.error = e.what();
    }
    return result;
}

// Each set-up as both programs take it; the voltages made by the reference
// script in the form KIND names (with or without a header, a time column in
// s, ms or µs, binary f64 or f32), the example recording followed by gauges
// from 1e-200 to 1e150 V either way (1e-35 to 1e35 for f32), a seventh of them 0.
TEST(PendraViewRecording, HoldsTheConversionCommandsNumbersForEverySetUp) {
    const struct {
        const char* what;
        const char* calibration;
        QStringList setup; // for both programs
        // Given to the reference script twice: to make the voltages, and again to compare, so that
        // it can read them back in the same form.
        const char* kind;
        bool matrix; // W.(v - b) holds (no temperature compensation)
        // Repeats the --bias-rows of setup for the comparing script, as rate below repeats --rate;
        // 0 stands for the option being absent. Change both together.
        int biasRows;
        double rate;
    } cases[] = {
        {"csv with a header", "ft-sensor-6axis.xml", {}, "csv", true, 0, 0},
        {"lbf and lbf-in, a rate, no header",
         "ft-sensor-6axis.xml",
         {"--force-units", "lbf", "--torque-units", "lbf-in", "--rate", "1000"},
         "csv-bare",
         true,
         0,
         1000},
        {"kN and N-m, two tool transforms, times in ms",
         "ft-sensor-6axis.xml",
         {"--force-units", "kN", "--torque-units", "N-m", "--transform", "Dz=25mm", "--transform",
          "Rz=30degrees"},
         "csv-t-ms",
         true,
         0,
         0},
        {"compensation on, times in µs, a tare",
         "ft-sensor-tempcomp.xml",
         {"--temp-comp", "on", "--bias-rows", "20"},
         "csv-time-us",
         false,
         20,
         0},
        {"compensation off, the thermistor read and left",
         "ft-sensor-tempcomp.xml",
         {"--temp-comp", "off", "--bias-rows", "1"},
         "csv",
         true,
         1,
         0},
        {"--time-column without a header, a tare",
         "ft-sensor-6axis.xml",
         {"--time-column", "--bias-rows", "50"},
         "csv-time-bare",
         true,
         50,
         0},
        {"a header's time column in seconds",
         "ft-sensor-6axis.xml",
         {"--transform", "Rx=90degrees"},
         "csv-time",
         true,
         0,
         0},
        {"a time column and a rate: the column's times",
         "ft-sensor-6axis.xml",
         {"--rate", "400", "--bias-rows", "7"},
         "csv-time",
         true,
         7,
         400},
        {"f64 with times, a tare",
         "ft-sensor-6axis.xml",
         {"--input-format", "f64", "--time-column", "--channels", "7", "--bias-rows", "10"},
         "f64-t",
         true,
         10,
         0},
        {"f32, six gauges, no thermistor",
         "ft-sensor-6axis.xml",
         {"--input-format", "f32", "--channels", "6", "--force-units", "lb", "--rate", "500"},
         "f32-6",
         true,
         0,
         500},
        {"f32 with times, kN",
         "ft-sensor-6axis.xml",
         {"--input-format", "f32", "--time-column", "--force-units", "kN"},
         "f32-t-6",
         true,
         0,
         0},
        {"f32 with the thermistor, compensation on",
         "ft-sensor-tempcomp.xml",
         {"--input-format", "f32", "--temp-comp", "on"},
         "f32",
         false,
         0,
         0},
        {"the second of two calibrations",
         "ft-sensor-two-calibrations.xml",
         {"--calibration", "2"},
         "csv",
         true,
         0,
         0},
        {"the first of two calibrations, a tare",
         "ft-sensor-two-calibrations.xml",
         {"--calibration", "1", "--bias-rows", "3"},
         "csv-6",
         true,
         3,
         0},
        {"a calibration by its part number, a script, a transform after it",
         "ft-sensor-two-calibrations.xml",
         {"--script", "SCRIPT", "--calibration", "NX45-65-220", "--transform", "Rz=5degrees",
          "--rate", "250"},
         "csv",
         false,
         0,
         250},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A set-up saved by the command: other units and a transform.
    const QString script = dir.filePath("setup.xml");
    // Only the saved set-up is wanted here, so the converted samples go to /dev/null. It must
    // exist before the loop, whose last case reads it.
    const Finished saved =
        Execute(VELTROX_PATH, {"convert", kCalibrations + "ft-sensor-two-calibrations.xml",
                               EXAMPLES_DIR "/recordings/ft-sensor-6axis-recording.csv",
                               "--calibration", "2", "--force-units", "N", "--transform", "Dx=10mm",
                               "--save-script", script, "-o", "/dev/null"});
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's index, 0 to 14, keeps the files of one case apart from those of the others.
        // It depends on c being a reference into the array; a copy would have an address unrelated
        // to cases.
        const QString n = QString::number(&c - cases);
        QStringList setup = c.setup;
        // The script's path is known only at run time, so the table holds a placeholder. The
        // anchors limit the replacement to an argument that is exactly SCRIPT and leave --script
        // alone.
        setup.replaceInStrings(QRegularExpression("^SCRIPT$"), script);
        const QString calibration = kCalibrations + c.calibration;
        const QString input = dir.filePath("volts-" + n);
        const Finished made =
            Execute("/usr/bin/python3", {RECORDING_REFERENCE, "make", c.kind, input});
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
        const QString reference = dir.filePath("reference-" + n + ".h5");
        // The same set-up goes to both programs, but --flag-saturation is given to the command
        // alone.
        const Finished command =
            Execute(VELTROX_PATH, QStringList{"convert", calibration, input, "--output-format",
                                              "hdf5", "--flag-saturation", "-o", reference} +
                                      setup);
        ASSERT_EQ(command.code, 0) << command.err.toStdString();
        // Tells the comparing script that there is no matrix to check against.
        QString matrix = "-";
        if (c.matrix) {
            QStringList choice;
            // Picks out the options that shape the matrix, each with its value: from
            // "--force-units lbf --torque-units lbf-in --rate 1000" the first four words are kept
            // and the rate is left out. A --script is not passed on, so a case that uses one needs
            // matrix false. The bound i + 1 keeps the value's index inside the list, also when the
            // list is empty.
            for (qsizetype i = 0; i + 1 < setup.size(); ++i) {
                if (setup[i] == "--calibration" || setup[i] == "--force-units" ||
                    setup[i] == "--torque-units" || setup[i] == "--transform") {
                    choice << setup[i] << setup[i + 1];
                }
            }
            const Finished m = Execute(
                VELTROX_PATH, QStringList{"matrix", calibration, "--format", "json"} + choice);
            ASSERT_EQ(m.code, 0) << m.err.toStdString();
            matrix = dir.filePath("matrix-" + n + ".json");
            QFile file(matrix);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file is flushed and closed where this block ends, before the comparing script
            // opens it.
            file.write(m.out);
        }
        const QString path = dir.filePath("recorded-" + n + ".h5");
        // The input goes last, after the options, as the command line has it.
        const Recording recorded = RecordAsTheWindowDoes(
            QStringList{"--calibration-file", calibration} + setup + QStringList{input}, path);
        ASSERT_EQ(recorded.error, "");
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(recorded.messages.empty()) << recorded.messages.front();
        // Samples held back for a tare count too: a case with 50 bias rows still records all 2400.
        EXPECT_EQ(recorded.samples, 2400u);
        const Finished compared = Execute(
            "/usr/bin/python3", {RECORDING_REFERENCE, "compare", path, reference, input, c.kind,
                                 matrix, QString::number(c.biasRows), QString::number(c.rate)});
        // The script's whole output must be this one word; what it writes to its error output
        // explains a failure.
        EXPECT_EQ(compared.out.trimmed().toStdString(), "same") << compared.err.toStdString();
    }
}

// Samples held for --bias-rows that the conversion refuses are told at
// their own lines (or sample numbers), each of them; a tare whose mean is
// beyond the largest double is not made (every later sample would be
// refused), is said so, and the samples are shown untared.
TEST(PendraViewRecording, WhatCannotBeConvertedOrTaredIsToldAtItsOwnLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string overflow = "Internal error: Overflow (error 0x80040201, help context 1312)";
    const QString text = dir.filePath("held.csv");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("g0,g1,g2,g3,g4,g5\n0.1,0.2,0.3,0.4,0.5,0.6\n1e308,1e308,3,4,5,6\n"
                   "0.1,0.2,0.3,0.4,0.5,0.6\n1e308,1e308,3,4,5,6\n0.1,0.2,0.3,0.4,0.5,0.6\n"
                   "0.1,0.2,0.3,0.4,0.5,0.6\n");
    }
    const QString binary = dir.filePath("held.f64");
    {
        QFile file(binary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Four samples of six doubles in the machine's own byte order, with no header, written in
        // one piece. Samples are counted from 1, so 2 and 3 are the ones refused; a tare of three
        // adds 1e308 twice and overflows as well, and two samples remain.
        const double samples[4][6] = {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6},
                                      {1e308, 1e308, 3, 4, 5, 6},
                                      {1e308, 1e308, 3, 4, 5, 6},
                                      {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}};
        file.write(reinterpret_cast<const char*>(samples), sizeof samples);
    }
    const std::string t = text.toStdString(), b = binary.toStdString();
    const struct {
        QStringList arguments;
        // Compared in order: the failed tare is told first, at the last sample it took, and then
        // the held samples that were refused.
        std::vector<std::string> messages;
        std::uint64_t samples;
    } cases[] = {
        {{"--bias-rows", "5", text},
         {t + ":6: the mean of the 5 samples of the tare is not a finite number; no tare is made",
          t + ":3: " + overflow + "; line skipped", t + ":5: " + overflow + "; line skipped"},
         4},
        {{text},
         {t + ":3: " + overflow + "; line skipped", t + ":5: " + overflow + "; line skipped"},
         4},
        {{"--input-format", "f64", "--bias-rows", "3", binary},
         {b + ": sample 3: the mean of the 3 samples of the tare is not a finite number; no tare "
              "is made",
          b + ": sample 2: " + overflow + "; sample skipped",
          b + ": sample 3: " + overflow + "; sample skipped"},
         2},
    };
    // Each case records to the same path, so the later ones replace the file of the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Recording recorded = RecordAsTheWindowDoes(
            QStringList{"--calibration-file", kCalibrations + "ft-sensor-6axis.xml"} + c.arguments,
            dir.filePath("recorded.h5"));
        EXPECT_EQ(recorded.messages, c.messages);
        EXPECT_EQ(recorded.samples, c.samples);
    }
}

// A recording goes to a new file or replaces one whole; it never takes the
// place of a file pendra-view reads (by any of its names), and a path it
// cannot write is refused with the path's name, leaving nothing behind.
TEST(PendraViewRecording, RefusesAPathThatWouldDestroyAnInputOrCannotBeWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath("volts.csv");
    const QString calibration = dir.filePath("sensor.xml");
    // The test works on copies, so a recorder that did overwrite its input would not harm the
    // examples.
    ASSERT_TRUE(QFile::copy(EXAMPLES_DIR "/recordings/ft-sensor-6axis-recording.csv", input));
    ASSERT_TRUE(QFile::copy(kCalibrations + "ft-sensor-6axis.xml", calibration));
    // On Unix this is a symbolic link, a second name that leads to the calibration file.
    ASSERT_TRUE(QFile::link(calibration, dir.filePath("link.xml")));
    // A hard link has a path of its own and points to nothing, so comparing paths, even resolved
    // ones, would not show that it is the input.
    ASSERT_EQ(::link(input.toLocal8Bit().constData(),
                     dir.filePath("other-name.csv").toLocal8Bit().constData()),
              0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // A separate copy of the input, known to the recorder only through an open descriptor, as when
    // a shell redirects a file to standard input.
    const QString piped = dir.filePath("stdin.csv");
    ASSERT_TRUE(QFile::copy(input, piped));
    const int standardInput = ::open(piped.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(standardInput, 0);
    // The first text of each entry is how the refusal names the file. The last entry has no path,
    // only the descriptor, which must stay open until all cases have run.
    const std::vector<InputFile> inputs = {
        {"the input " + input.toStdString(), input.toStdString()},
        {"the calibration file " + calibration.toStdString(), calibration.toStdString()},
        {"standard input", {}, standardInput},
    };
    const struct {
        QString path;
        std::string error; // after the path
    } cases[] = {
        {input, " names the same file as the input " + input.toStdString() +
                    ": writing it would destroy what is read"},
        {dir.filePath("./other-name.csv"), " names the same file as the input " +
                                               input.toStdString() +
                                               ": writing it would destroy what is read"},
        {calibration, " names the same file as the calibration file " + calibration.toStdString() +
                          ": writing it would destroy what is read"},
        {dir.filePath("link.xml"), " names the same file as the calibration file " +
                                       calibration.toStdString() +
                                       ": writing it would destroy what is read"},
        {piped, " names the same file as standard input: writing it would destroy what is read"},
        {dir.filePath("missing/recording.h5"), ": No such file or directory"},
        {dir.filePath("folder"), ": Is a directory"},
    };
    // The contents before any recording is tried, to compare with after each case. An unreadable
    // file gives an empty array.
    const QByteArray volts = [&] {
        QFile file(input);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QByteArray sensor = [&] {
        QFile file(calibration);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Recording recorded = RecordAsTheWindowDoes(
            {"--calibration-file", calibration, "--bias-rows", "10", input}, c.path, inputs);
        // The message starts with the path as it was asked for, not with the input it leads to.
        EXPECT_EQ(recorded.error, c.path.toStdString() + c.error);
        EXPECT_EQ(recorded.samples, 0u);
        QFile in(input), cal(calibration);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && cal.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), volts);
        EXPECT_EQ(cal.readAll(), sensor);
        // Hidden entries are listed too, so an unfinished file left under a hidden name would also
        // fail the check. The expected names are in the order QDir sorts them.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{"folder", "link.xml", "other-name.csv", "sensor.xml", "stdin.csv",
                         "volts.csv"}));
    }
    ::close(standardInput);
}

// An existing file in a folder that takes no new file: the recording, made
// beside it until it is finished, cannot be, and the message says why
// rather than that the file is not a regular one.
TEST(PendraViewRecording, AFolderThatTakesNoNewFileIsNamedAsTheReason) {
    // Root may create files whatever the permission bits say, so the refusal would not happen.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the folder's permissions do not hold for root";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("kept");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/recorded.h5";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    // Without the write permission no entry can be added to the folder, while the right to search
    // it keeps the existing file reachable.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const Recording recorded =
        RecordAsTheWindowDoes({"--calibration-file", kCalibrations + "ft-sensor-6axis.xml",
                               EXAMPLES_DIR "/recordings/ft-sensor-6axis-recording.csv"},
                              path);
    // Given back before anything is checked, since QTemporaryDir could not remove the file from a
    // folder without write permission.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(recorded.error, path.toStdString() +
                                  ": no new file may be made in its folder, where a recording is "
                                  "written until it is finished");
    // The file that was there before must be untouched by the refused recording.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier");
}

// A file that cannot grow (a full disk; here a limit on the file size) stops
// the recording with an error instead of a file cut short that says it is
// whole: no file is left.
TEST(PendraViewRecording, AFileThatCannotGrowIsReportedAndLeftOut) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("recorded.h5");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write beyond the limit raises SIGXFSZ, which by default ends the process. When it is
    // ignored the write fails with an error instead, as on a full disk, and the recorder can
    // report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, to 65536 bytes. The hard limit stays, because a process
    // without privileges could not raise it again afterwards.
    small.rlim_cur = 64 * 1024;
    // The limit holds for the whole process, so it is put back straight after the recording and
    // before the checks.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Recording recorded =
        RecordAsTheWindowDoes({"--calibration-file", kCalibrations + "ft-sensor-6axis.xml",
                               EXAMPLES_DIR "/recordings/ft-sensor-6axis-recording.csv"},
                              path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // Only the path is looked for; the rest of the message is left open.
    EXPECT_NE(recorded.error.find(path.toStdString()), std::string::npos) << recorded.error;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{});
}

} // namespace

namespace {

// The root's attributes of the tares in a recording, as h5py reads them:
// "bias_voltages=...;tare_rows=...;tare_biases=..." (absent ones left out),
// each number as Python's repr writes it.
std::string TareAttributes(const QString& path) {
    // With -c, Python puts the next argument in sys.argv[1], so the path needs no quoting inside
    // the program. An attribute that is there but empty gives its name and "=" with nothing after
    // it, which is how a recording without a tare reads.
    const Finished read = Execute(
        "/usr/bin/python3",
        {"-c",
         "import sys, h5py\n"
         "with h5py.File(sys.argv[1], 'r') as f:\n"
         "    out = []\n"
         "    for name in ('bias_voltages', 'tare_rows', 'tare_biases'):\n"
         "        if name in f.attrs:\n"
         "            out.append(name + '=' + ','.join(repr(float(x)) for x in f.attrs[name]))\n"
         "    print(';'.join(out))\n",
         path});
    EXPECT_EQ(read.code, 0) << read.err.toStdString();
    return read.out.trimmed().toStdString();
}

} // namespace

// Tares made and taken away while a recording runs: the samples after each
// are less of it (the conversion's own numbers), and the file says which
// tare holds from which row on, the tare attribute being that of the first
// row, whatever was in force when the recording was asked for.
TEST(PendraViewRecording, TaresDuringARecordingAreWrittenWithTheirRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ConversionSetup setup;
    setup.calibrationFile = (kCalibrations + "ft-sensor-6axis.xml").toStdString();
    const std::string mean = "1.5,2.5,3.5,4.5,5.5,6.5";
    // A row without a tare is written as six NaNs in tare_biases.
    const std::string none = "nan,nan,nan,nan,nan,nan";
    const struct {
        const char* what;
        // 't' asks for a tare of two samples, 'u' takes the tare away, '-' does nothing. In
        // "---t---u-" the tare takes samples 3 and 4 and holds from 5, and 7 is the first without
        // it, hence the rows 0, 5 and 7.
        std::string asks; // one per sample, before it is read
        // Rows in the file count from this sample: in "t----u--" recorded from 3, the tare taken
        // away at sample 5 gives row 2.
        std::size_t from; // the first sample recorded
        // False in the third case although a tare holds at its first row: bias_voltages must then
        // come from the samples and not from the source's bias.
        bool biasAtStart; // the recording is asked for with the tare of 0.15... in force
        std::string expected;
    } cases[] = {
        {"a tare, then none", "---t---u-", 0, false,
         "bias_voltages=;tare_rows=0.0,5.0,7.0;tare_biases=" + none + "," + mean + "," + none},
        {"recorded from a tare in force, then taken away", "t----u--", 3, true,
         "bias_voltages=" + mean + ";tare_rows=0.0,2.0;tare_biases=" + mean + "," + none},
        {"one tare all through, made before the first row", "t-------", 2, false,
         "bias_voltages=" + mean},
        {"no tare at all", "--------", 0, false, "bias_voltages="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, with the tare and the processor, so that no tare or tare number
        // carries over from the case before.
        ForceConversion conversion(setup);
        TareControl tare;
        SampleProcessor processor(&conversion, 0, 0.0, &tare);
        std::vector<double> volts;
        // Set before the first Take, so that volts gets six values for each sample and stays in
        // step with shown.
        processor.KeepVoltsIn(&volts);
        std::vector<Sample> shown;
        for (std::size_t i = 0; i < c.asks.size(); ++i) {
            if (c.asks[i] == 't') {
                // Asked before the sample is taken, so sample i is itself the first of the two.
                tare.RequestTare(2);
            } else if (c.asks[i] == 'u') {
                tare.RequestUntare();
            }
            // Samples of 1, 2, ... 6 V and of 2, 3, ... 7 V in turn: a tare of
            // two of them is 1.5, 2.5, ... 6.5 V, exactly.
            const double base = (i % 2 == 0) ? 1.0 : 2.0;
            const std::vector<double> raw{base,       base + 1.0, base + 2.0,
                                          base + 3.0, base + 4.0, base + 5.0};
            Sample sample;
            sample.line = i + 1;
            EXPECT_TRUE(processor.Take(sample, raw, shown).empty());
        }
        // The samples used for a tare are shown as well. Without one shown sample for each one
        // read, c.from would point to different samples in shown and in volts.
        ASSERT_EQ(shown.size(), c.asks.size());
        RecordingSource source;
        source.layout.forceUnit = conversion.ForceUnits();
        source.layout.torqueUnit = conversion.TorqueUnits();
        source.gauges = conversion.Gauges();
        source.channels = 6;
        source.root = conversion.SetupAttributes();
        if (c.biasAtStart) {
            // The first tare made has the number 1, and this case makes no other.
            source.bias = tare.BiasOf(1);
        }
        source.biasOf = [&tare](std::uint64_t number) { return tare.BiasOf(number); };
        const QString path = dir.filePath("tared.h5");
        Recorder recorder(path.toStdString(), RecordingSetup(source));
        const std::vector<Sample> recorded(shown.begin() + static_cast<std::ptrdiff_t>(c.from),
                                           shown.end());
        // No times are given. The voltages lie six to a sample, so the part that matches the
        // recorded samples starts at from * 6: for from = 3 of 8 samples, at value 18 and 30
        // values long.
        recorder.Append(recorded, {},
                        std::span<const double>(volts).subspan(c.from * 6, recorded.size() * 6));
        // The recorder is still in scope when the file is read back, so it has to be finished
        // here; until then the path does not hold the recording.
        recorder.Finish();
        EXPECT_EQ(TareAttributes(path), c.expected);
    }
}
