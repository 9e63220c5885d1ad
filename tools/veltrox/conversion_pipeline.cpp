#include "conversion_pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chunk_reader.hpp"
#include "command_error.hpp"
#include "force_stream.hpp"
#include "hdf5_source.hpp"
#include "input_stream.hpp"
#include "ordered_work.hpp"
#include "output_sink.hpp"
#include "progress_bar.hpp"
#include "sensor_setup.hpp"
#include "setup_record.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <hdf5file/error.hpp>
#include <hdf5file/writer.hpp>
#include <recording/numbers.hpp>
#include <recording/recording.hpp>
#include <veltrox/prepared_conversion.hpp>

namespace veltrox_cli {
namespace {

// What stops a chunk: its line (text) or sample (binary) within the chunk,
// from 0, and what is wrong.
struct ChunkProblem {
    std::uint64_t at = 0;
    std::string what;
};

// A chunk on its way: its bytes, its samples, their results and their text.
struct Chunk : ChunkBytes {
    recording::Rows rows;           // text input
    std::vector<double> values;     // binary input: samples × values
    std::vector<double> timeValues; // binary input with a time column
    std::size_t samples = 0;
    std::uint64_t extent = 0; // lines (text) or samples (binary) the chunk covers
    std::vector<double> results;
    std::vector<double> seconds;     // the times in seconds, when needed as numbers
    std::vector<std::uint8_t> flags; // saturation, from the raw samples
    std::string text;                // formatted output
    std::uint64_t flagged = 0;
    std::optional<ChunkProblem> problem;

    const double* voltages() const { return values.empty() ? rows.values.data() : values.data(); }
};

// The two passes over the input: the tare's, which only reads samples, and
// the conversion's.
enum class Pass { Tare, Convert };

class Pipeline {
public:
    Pipeline(veltrox::Calibration& calibration, const PipelineSettings& settings)
        : cal_(calibration), s_(settings), in_(settings.inputPath),
          out_(settings.outputPath, settings.output == OutputFormat::Hdf5), progress_(in_.size()) {}

    PipelineReport run();

private:
    bool text() const { return s_.input == InputFormat::Csv; }
    bool hdf5() const { return s_.output == OutputFormat::Hdf5; }
    std::string where(std::uint64_t n) const {
        return (text() ? "line " : "sample ") + std::to_string(n);
    }
    [[noreturn]] void fail(std::uint64_t n, const std::string& what) const {
        throw CommandError(in_.name() + ": " + where(n) + ": " + what);
    }
    [[noreturn]] void failWhole(const std::string& what) const {
        throw CommandError(in_.name() + ": " + what);
    }

    recording::Widths widths() const;
    void readTextStart();
    void readBinaryStart();
    void startTimeBase();
    void startOutput();
    void tare();
    void pass(Pass pass);
    void readSamples(Chunk& c) const;
    void convertAndFormat(Chunk& c) const;
    void readSeconds(Chunk& c) const;
    void format(Chunk& c) const;
    void writeHdf5(Chunk& c, bool closing = false);
    void closeHdf5();
    void addToTare(const Chunk& c);
    void write(Chunk& c);
    std::string outputError(const hdf5file::Error& e) const;
    void failAtEnd(const Chunk& c) const;

    veltrox::Calibration& cal_;
    const PipelineSettings& s_;
    InputStream in_;
    OutputSink out_;
    ProgressBar progress_;
    std::optional<ChunkReader> reader_;
    std::optional<Hdf5Source> hdf5In_;

    recording::Layout layout_;      // text input
    recording::BinaryShape binary_; // binary input
    std::size_t channels_ = 0;      // values per sample
    bool timeColumn_ = false;       // the input has a time column
    bool outputTime_ = false;       // the output has times: the input's, or made from --rate
    std::string timeTitle_ = "time";
    double unitsPerSecond_ = 1.0; // of the time column
    bool needSeconds_ = false;    // the times are needed as numbers
    bool ordered_ = false;        // results formatted in order, after the filter
    std::uint64_t position_ = 1;  // the next line (text) or sample (binary), from 1

    // The tare: sums of the first samples, in order.
    std::vector<double> tareSums_;
    std::uint64_t tareSamples_ = 0;
    std::atomic<bool> enough_{false};

    automation::ComPtr<veltrox::PreparedConversion> prepared_;
    std::size_t axes_ = 0;
    std::optional<SaturationLimits> saturation_;
    std::optional<SampleWriter> writer_;
    std::optional<ForceStream> stream_;
    std::optional<hdf5file::Writer> hdf5Out_;
    std::vector<double> bias_; // the bias the conversion used, for the record
    PipelineReport report_;
};

recording::Widths Pipeline::widths() const {
    return recording::Widths::gauges(s_.gauges, cal_.TempCompEnabled());
}

// Reads lines until the layout is known: the header, or the first sample,
// which the first chunk then reads again.
void Pipeline::readTextStart() {
    recording::Shape shape;
    shape.widths = widths();
    shape.timeColumn = s_.timeColumn;
    recording::StartReader start(shape);
    std::string head;
    std::size_t from = 0; // the first byte not fed yet
    bool afterCarriageReturn = false;
    bool atEnd = false;
    std::uint64_t readSoFar = 0;
    for (;;) {
        const std::string_view rest = std::string_view(head).substr(from);
        recording::WholeLines whole = recording::wholeLines(rest, afterCarriageReturn);
        if (atEnd) {
            whole.end = std::max(whole.begin, rest.size());
        }
        if (whole.end > whole.begin) {
            recording::LineCursor cursor(rest.substr(whole.begin, whole.end - whole.begin));
            std::string_view line;
            for (std::size_t lineStart = cursor.offset(); cursor.next(line);
                 lineStart = cursor.offset()) {
                const recording::StartReader::Step step = start.feed(line);
                using Step = recording::StartReader::Step;
                if (step == Step::More) {
                    continue;
                }
                if (step == Step::Refused) {
                    fail(start.problem().line, recording::describe(start.problem()));
                }
                layout_ = start.layout();
                std::size_t samplesFrom = from + whole.begin;
                bool carriageReturn = false;
                if (step == Step::Header) {
                    samplesFrom += cursor.offset();
                    carriageReturn = samplesFrom > 0 && head[samplesFrom - 1] == '\r';
                    position_ = start.lines() + 1;
                } else {
                    samplesFrom += lineStart;
                    if (samplesFrom == 0) {
                        samplesFrom = recording::byteOrderMarkLength(head);
                    }
                    position_ = start.lines();
                }
                reader_->putBack(std::string_view(head).substr(samplesFrom), carriageReturn,
                                 readSoFar);
                return;
            }
            from += whole.end;
            afterCarriageReturn = head[from - 1] == '\r';
        }
        if (atEnd) {
            failWhole("no samples");
        }
        if (head.size() - from > ChunkReader::kMaxLine) {
            fail(start.lines() + 1,
                 "longer than " + std::to_string(ChunkReader::kMaxLine) + " bytes");
        }
        head.erase(0, from);
        from = 0;
        constexpr std::size_t kRead = 64 << 10;
        const std::size_t at = head.size();
        head.resize(at + kRead);
        const std::size_t n = in_.readSome(head.data() + at, kRead);
        head.resize(at + n);
        readSoFar += n;
        atEnd = n == 0;
    }
}

void Pipeline::readBinaryStart() {
    const recording::Widths allowed = widths();
    binary_.values =
        s_.binaryChannels != 0 ? s_.binaryChannels : recording::defaultBinaryValues(allowed);
    if (s_.input == InputFormat::Hdf5) {
        // The dataset's columns are the values, a time column first.
        hdf5In_.emplace(s_.inputPath, s_.dataset);
        const std::size_t time = s_.timeColumn ? 1 : 0;
        if (hdf5In_->columns() <= time) {
            failWhole("dataset " + s_.dataset + ": " + std::to_string(hdf5In_->columns()) +
                      " columns, no room for voltages");
        }
        binary_.values = hdf5In_->columns() - time;
        if (hdf5In_->rows() == 0) {
            failWhole("dataset " + s_.dataset + ": no samples");
        }
    }
    binary_.timeColumn = s_.timeColumn;
    binary_.valueBytes = s_.input == InputFormat::F32 ? 4 : 8;
    if (!allowed.allows(binary_.values)) {
        recording::Problem wrong;
        wrong.fault = recording::Fault::WrongWidth;
        wrong.found = binary_.values;
        wrong.allowed = allowed;
        throw CommandError(
            (hdf5In_ ? "dataset " + s_.dataset : "--channels " + std::to_string(binary_.values)) +
            ": " + recording::describe(wrong));
    }
    if (in_.size() && !hdf5In_) {
        // A file of the wrong length is refused before anything is written.
        if (const recording::Problem p = recording::checkBinaryLength(*in_.size(), binary_)) {
            failWhole(recording::describe(p));
        }
    }
}

// Where the samples' times come from: the time column (in its unit; f64,
// f32 and HDF5 times in seconds), or sample number / --rate.  A filter
// without --rate takes its rate from the time column.
void Pipeline::startTimeBase() {
    timeColumn_ = text() ? layout_.time.has_value() : s_.timeColumn;
    std::string unit;
    if (text() && layout_.time && *layout_.time < layout_.columns.size()) {
        const recording::Column& c = layout_.columns[*layout_.time];
        timeTitle_ = c.unit.empty() ? c.name : c.name + " [" + c.unit + "]";
        unit = c.unit;
    }
    const bool filter = s_.stream.cutoff.has_value();
    if (filter && !timeColumn_ && !s_.stream.rate) {
        failWhole("--lowpass needs the sample rate: a time column, or --rate HZ");
    }
    const bool rateFromColumn = filter && timeColumn_ && !s_.stream.rate;
    needSeconds_ = timeColumn_ && (rateFromColumn || hdf5());
    const double secondsPerUnit = recording::secondsPerTimeUnit(unit);
    unitsPerSecond_ = secondsPerUnit > 0.0 ? std::round(1.0 / secondsPerUnit) : 0.0;
    if (needSeconds_ && secondsPerUnit == 0.0) {
        failWhole("the time column's unit \"" + unit + "\" is not one of s, ms, us" +
                  (rateFromColumn ? ": --rate HZ gives the filter its rate" : ""));
    }
    outputTime_ = timeColumn_ || s_.stream.rate.has_value();
    if (!timeColumn_ && s_.stream.rate) {
        timeTitle_ = "time [s]";
    }
    StreamSettings stream = s_.stream;
    stream.timeColumn = timeColumn_;
    stream.makeTimes = !timeColumn_ && s_.stream.rate.has_value();
    stream.axes = axes_;
    stream_.emplace(stream);
    ordered_ = filter || stream.makeTimes || stream.decimate > 1 || hdf5();
}

void Pipeline::startOutput() {
    channels_ = text() ? layout_.valueCount() : binary_.values;
    axes_ = static_cast<std::size_t>(std::max<std::int16_t>(cal_.NumAxes(), 0));
    startTimeBase();
    if (s_.flagSaturation) {
        SaturationLimits limits;
        const double range = cal_.OutputRange();
        limits.lowVolts = cal_.OutputBipolar() ? -range / 2 : 0.0;
        limits.highVolts = cal_.OutputBipolar() ? range / 2 : range;
        limits.gauges = std::min(channels_, s_.gauges);
        for (std::size_t a = 1; a <= axes_; ++a) {
            limits.maxLoads.push_back(
                cal_.AxisMaxLoad(automation::Variant::fromInt32(static_cast<std::int32_t>(a))));
        }
        saturation_ = std::move(limits);
    }
    writer_.emplace(s_.output, outputTime_, saturation_ ? &*saturation_ : nullptr, s_.precision);
    out_.write(writer_->header(timeTitle_, axisTitles(cal_)));
    if (!in_.isFile()) {
        out_.flush();
    }
}

// Reads a chunk's bytes into voltages.  Text: rows up to the first line
// refused.  Binary: every sample, the values checked to be finite.
void Pipeline::readSamples(Chunk& c) const {
    c.problem.reset();
    const std::string_view bytes = c.bytes();
    if (text()) {
        c.values.clear();
        if (const recording::Problem p = recording::readBlock(bytes, 0, layout_, c.rows)) {
            c.problem = ChunkProblem{p.line, recording::describe(p)};
        }
        c.samples = c.rows.rows();
        c.extent = c.rows.lines;
        return;
    }
    const std::size_t perSample = binary_.values + (timeColumn_ ? 1 : 0);
    c.samples = bytes.size() / binary_.sampleBytes();
    c.extent = c.samples;
    c.values.resize(c.samples * channels_);
    c.timeValues.resize(timeColumn_ ? c.samples : 0);
    const char* at = bytes.data();
    double* value = c.values.data();
    for (std::size_t r = 0; r < c.samples; ++r) {
        for (std::size_t k = 0; k < perSample; ++k, at += binary_.valueBytes) {
            double v;
            if (binary_.valueBytes == 8) {
                std::memcpy(&v, at, 8);
            } else {
                float f;
                std::memcpy(&f, at, 4);
                v = f;
            }
            if (!std::isfinite(v)) {
                c.samples = r;
                c.problem =
                    ChunkProblem{r, "value " + std::to_string(k + 1) + " is not a finite number"};
                return;
            }
            if (timeColumn_ && k == 0) {
                c.timeValues[r] = v;
            } else {
                *value++ = v;
            }
        }
    }
}

// Converts a chunk's samples and formats them.  A sample the library cannot
// convert comes before the line refused after the samples; converting the
// samples one by one then finds it, with the error it raises alone.
void Pipeline::convertAndFormat(Chunk& c) const {
    c.results.resize(c.samples * axes_);
    const std::span<const double> in(c.voltages(), c.samples * channels_);
    try {
        prepared_->ConvertBatch(in, channels_, c.results, 1);
    } catch (const automation::Error&) {
        const std::span<double> out(c.results);
        for (std::size_t r = 0; r < c.samples; ++r) {
            try {
                prepared_->Convert(in.subspan(r * channels_, channels_),
                                   out.subspan(r * axes_, axes_));
            } catch (const automation::Error& e) {
                c.problem = ChunkProblem{text() ? c.rows.lineOfRow[r] : r, describe(e)};
                return;
            }
        }
        throw;
    }
    c.flagged = 0;
    if (saturation_) {
        ResultRows rows;
        rows.rows = c.samples;
        rows.axes = axes_;
        rows.channels = channels_;
        rows.voltages = c.voltages();
        rows.results = c.results.data();
        c.flagged = writer_->flag(rows, c.flags);
    }
    if (needSeconds_) {
        readSeconds(c);
    }
    if (!ordered_ && !c.problem) {
        format(c);
    }
}

// The times as numbers of seconds.  A time text that is no number stops the
// chunk at its line.
void Pipeline::readSeconds(Chunk& c) const {
    c.seconds.resize(c.samples);
    for (std::size_t r = 0; r < c.samples; ++r) {
        double t = 0.0;
        if (!text()) {
            t = c.timeValues[r];
        } else if (!recording::parseNumber(c.rows.times[r], t)) {
            c.problem = ChunkProblem{c.rows.lineOfRow[r], "the time column holds " +
                                                              quotedText(c.rows.times[r]) +
                                                              ", not a number"};
            c.samples = r;
            c.seconds.resize(r);
            return;
        }
        // Divided by the whole number of units in a second (1000 for ms),
        // so that the seconds are rounded once, as the text's would be.
        c.seconds[r] = unitsPerSecond_ == 1.0 ? t : t / unitsPerSecond_;
    }
}

void Pipeline::format(Chunk& c) const {
    c.text.clear();
    ResultRows rows;
    rows.rows = c.samples;
    rows.axes = axes_;
    rows.channels = channels_;
    rows.voltages = c.voltages();
    rows.results = c.results.data();
    rows.flags = c.flags.data();
    if (timeColumn_) {
        if (text()) {
            rows.timeTexts = c.rows.times.data();
        } else {
            rows.timeValues = c.timeValues.data();
        }
    } else if (outputTime_) {
        rows.timeValues = c.seconds.data();
    }
    writer_->append(rows, c.text);
}

// Appends a chunk's rows to the HDF5 file, made at the first rows: by then
// the bias and the filter's rate are known for its root.
void Pipeline::writeHdf5(Chunk& c, bool closing) {
    try {
        if (!hdf5Out_ && c.samples == 0 && !closing) {
            return; // a first sample held back: the rate is not known yet
        }
        if (!hdf5Out_) {
            hdf5file::WriterLayout layout;
            layout.columns = axisColumns(cal_);
            layout.time = outputTime_;
            layout.saturated = saturation_.has_value();
            layout.root = s_.setup;
            layout.root.numbers.emplace_back(kBiasAttribute, bias_);
            if (stream_->rate() > 0.0) {
                layout.root.numbers.push_back({kRateAttribute, {stream_->rate()}});
            }
            const std::string filter = stream_->Description();
            if (!filter.empty()) {
                layout.root.texts.emplace_back(kFilterAttribute, filter);
            }
            hdf5Out_.emplace(out_.libraryPath(), std::move(layout));
        }
        if (c.samples == 0) {
            return;
        }
        const std::span<const double> times =
            outputTime_ ? std::span<const double>(c.seconds.data(), c.samples)
                        : std::span<const double>();
        const std::span<const std::uint8_t> flags =
            saturation_ ? std::span<const std::uint8_t>(c.flags.data(), c.samples)
                        : std::span<const std::uint8_t>();
        hdf5Out_->Append(std::span<const double>(c.results.data(), c.samples * axes_), times,
                         flags);
    } catch (const hdf5file::Error& e) {
        throw CommandError(outputError(e));
    }
}

void Pipeline::closeHdf5() {
    try {
        if (!hdf5Out_) {
            Chunk none;
            writeHdf5(none, true);
        }
        hdf5Out_->Close();
    } catch (const hdf5file::Error& e) {
        throw CommandError(outputError(e));
    }
}

// What stopped the input after a chunk, once its lines are counted.
void Pipeline::failAtEnd(const Chunk& c) const {
    switch (c.endProblem) {
    case ChunkBytes::EndProblem::None:
        return;
    case ChunkBytes::EndProblem::LongLine:
        fail(position_, "longer than " + std::to_string(ChunkReader::kMaxLine) + " bytes");
    case ChunkBytes::EndProblem::CutSample:
        failWhole(recording::describe(recording::checkBinaryLength(reader_->consumed(), binary_)));
    }
}

void Pipeline::addToTare(const Chunk& c) {
    if (enough_) {
        return; // read ahead of the samples the tare needs
    }
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(c.samples, s_.biasRows - tareSamples_));
    const double* v = c.voltages();
    for (std::size_t r = 0; r < take; ++r, v += channels_) {
        for (std::size_t k = 0; k < channels_; ++k) {
            tareSums_[k] += v[k];
        }
    }
    tareSamples_ += take;
    if (tareSamples_ == s_.biasRows) {
        enough_ = true;
        return;
    }
    if (c.problem) {
        fail(position_ + c.problem->at, c.problem->what);
    }
    position_ += c.extent;
    failAtEnd(c);
}

void Pipeline::write(Chunk& c) {
    if (c.problem) {
        fail(position_ + c.problem->at, c.problem->what);
    }
    const std::size_t raw = c.samples;
    if (ordered_) {
        StreamRows rows;
        rows.rows = &c.samples;
        rows.results = &c.results;
        rows.seconds = &c.seconds;
        rows.timeTexts = timeColumn_ && text() ? &c.rows.times : nullptr;
        rows.timeValues = timeColumn_ && !text() ? &c.timeValues : nullptr;
        rows.flags = saturation_ ? &c.flags : nullptr;
        if (std::optional<StreamProblem> p = stream_->take(rows)) {
            fail(position_ + (text() ? c.rows.lineOfRow[p->row] : p->row), p->what);
        }
        if (hdf5()) {
            writeHdf5(c);
        } else {
            format(c);
        }
    }
    out_.writeDirect(c.text);
    if (c.flush) {
        out_.flush();
    }
    report_.saturated += c.flagged;
    report_.samples += raw;
    position_ += c.extent;
    progress_.update(c.readUpTo);
    failAtEnd(c);
}

// The HDF5 library's error, naming the file the user asked for rather than
// the temporary file it writes.
std::string Pipeline::outputError(const hdf5file::Error& e) const {
    std::string what = e.what();
    const std::string& temporary = out_.libraryPath();
    if (!temporary.empty() && what.compare(0, temporary.size(), temporary) == 0) {
        what.replace(0, temporary.size(), s_.outputPath);
    }
    return what;
}

// One pass over the input from where the reader stands.
void Pipeline::pass(Pass which) {
    enough_ = false;
    bool waited = false; // the last chunk ended where the input was idle
    OrderedWork<Chunk> work(s_.threads, 2 * static_cast<std::size_t>(s_.threads) + 2);
    work.run(
        [&](Chunk& c) {
            // The tare may have all its samples by now: ask before waiting
            // for input that need not come.
            if (which == Pass::Tare && waited && !work.waitUntilFinished()) {
                return false;
            }
            if (enough_ ||
                !(hdf5In_ ? hdf5In_->read(c, in_.size().value_or(0)) : reader_->read(c))) {
                return false;
            }
            waited = c.flush;
            return true;
        },
        [&](Chunk& c) {
            readSamples(c);
            if (which == Pass::Convert) {
                convertAndFormat(c);
            }
        },
        [&](Chunk& c) { which == Pass::Tare ? addToTare(c) : write(c); });
}

// The mean of the first biasRows samples becomes the bias; they are read
// again to be converted.
void Pipeline::tare() {
    const std::uint64_t first = position_;
    tareSums_.assign(channels_, 0.0);
    hdf5In_ ? hdf5In_->mark() : reader_->mark();
    pass(Pass::Tare);
    if (tareSamples_ < s_.biasRows) {
        failWhole(std::to_string(tareSamples_) + " samples, fewer than the " +
                  std::to_string(s_.biasRows) + " that --bias-rows asks for");
    }
    automation::SafeArray mean =
        automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(channels_));
    for (std::size_t k = 0; k < channels_; ++k) {
        mean.dataAs<double>()[k] = tareSums_[k] / static_cast<double>(s_.biasRows);
    }
    bias_.assign(mean.dataAs<double>(), mean.dataAs<double>() + channels_);
    cal_.Bias(automation::Variant::fromArray(std::move(mean)));
    hdf5In_ ? hdf5In_->rewind() : reader_->rewind();
    position_ = first;
}

PipelineReport Pipeline::run() {
    bias_ = s_.bias;
    if (text()) {
        reader_.emplace(in_, 0);
        readTextStart();
    } else {
        readBinaryStart();
        reader_.emplace(in_, binary_.sampleBytes());
    }
    startOutput();
    if (s_.biasRows > 0) {
        tare();
    }
    prepared_ = cal_.Prepare();
    pass(Pass::Convert);
    stream_->finish();
    if (hdf5()) {
        closeHdf5();
    }
    progress_.finish();
    out_.commit();
    return report_;
}

} // namespace

PipelineReport runConversion(veltrox::Calibration& calibration, const PipelineSettings& settings) {
    Pipeline pipeline(calibration, settings);
    return pipeline.run();
}

} // namespace veltrox_cli
