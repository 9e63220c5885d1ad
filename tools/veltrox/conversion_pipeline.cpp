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
#include "input_stream.hpp"
#include "ordered_work.hpp"
#include "output_sink.hpp"
#include "progress_bar.hpp"
#include "sensor_setup.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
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
    std::string text; // formatted output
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
        : cal_(calibration), s_(settings), in_(settings.inputPath), out_(settings.outputPath),
          progress_(in_.size()) {}

    PipelineReport run();

private:
    bool text() const { return s_.input == InputFormat::Csv; }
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
    void startOutput();
    void tare();
    void pass(Pass pass);
    void readSamples(Chunk& c) const;
    void convertAndFormat(Chunk& c) const;
    void addToTare(const Chunk& c);
    void write(const Chunk& c);
    void failAtEnd(const Chunk& c) const;

    veltrox::Calibration& cal_;
    const PipelineSettings& s_;
    InputStream in_;
    OutputSink out_;
    ProgressBar progress_;
    std::optional<ChunkReader> reader_;

    recording::Layout layout_;      // text input
    recording::BinaryShape binary_; // binary input
    std::size_t channels_ = 0;      // values per sample
    bool timeColumn_ = false;
    std::string timeTitle_ = "time";
    std::uint64_t position_ = 1; // the next line (text) or sample (binary), from 1

    // The tare: sums of the first samples, in order.
    std::vector<double> tareSums_;
    std::uint64_t tareSamples_ = 0;
    std::atomic<bool> enough_{false};

    automation::ComPtr<veltrox::PreparedConversion> prepared_;
    std::size_t axes_ = 0;
    std::optional<SaturationLimits> saturation_;
    std::optional<SampleWriter> writer_;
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
    binary_.timeColumn = s_.timeColumn;
    binary_.valueBytes = s_.input == InputFormat::F64 ? 8 : 4;
    if (!allowed.allows(binary_.values)) {
        recording::Problem wrong;
        wrong.fault = recording::Fault::WrongWidth;
        wrong.found = binary_.values;
        wrong.allowed = allowed;
        throw CommandError("--channels " + std::to_string(binary_.values) + ": " +
                           recording::describe(wrong));
    }
    if (in_.size()) {
        // A file of the wrong length is refused before anything is written.
        if (const recording::Problem p = recording::checkBinaryLength(*in_.size(), binary_)) {
            failWhole(recording::describe(p));
        }
    }
}

void Pipeline::startOutput() {
    timeColumn_ = text() ? layout_.time.has_value() : s_.timeColumn;
    channels_ = text() ? layout_.valueCount() : binary_.values;
    if (text() && layout_.time && *layout_.time < layout_.columns.size()) {
        const recording::Column& c = layout_.columns[*layout_.time];
        timeTitle_ = c.unit.empty() ? c.name : c.name + " [" + c.unit + "]";
    }
    axes_ = static_cast<std::size_t>(std::max<std::int16_t>(cal_.NumAxes(), 0));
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
    writer_.emplace(s_.output, timeColumn_, saturation_ ? &*saturation_ : nullptr);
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
    if (c.problem) {
        return;
    }
    c.text.clear();
    ResultRows rows;
    rows.rows = c.samples;
    rows.axes = axes_;
    rows.channels = channels_;
    rows.voltages = c.voltages();
    rows.results = c.results.data();
    if (timeColumn_) {
        if (text()) {
            rows.timeTexts = c.rows.times.data();
        } else {
            rows.timeValues = c.timeValues.data();
        }
    }
    c.flagged = writer_->append(rows, c.text);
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

void Pipeline::write(const Chunk& c) {
    if (c.problem) {
        fail(position_ + c.problem->at, c.problem->what);
    }
    out_.writeDirect(c.text);
    if (c.flush) {
        out_.flush();
    }
    report_.saturated += c.flagged;
    report_.samples += c.samples;
    position_ += c.extent;
    progress_.update(c.readUpTo);
    failAtEnd(c);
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
            if (enough_ || !reader_->read(c)) {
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
    reader_->mark();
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
    cal_.Bias(automation::Variant::fromArray(std::move(mean)));
    reader_->rewind();
    position_ = first;
}

PipelineReport Pipeline::run() {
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
