/*
 * Runs a whole conversion, from opening the input to committing the output. Chunks are read in
 * order, parsed and converted by workers, put through the filter and decimation in order,
 * formatted by workers, and written in order. What depends on earlier chunks, such as the place in
 * the input and the filter's state, is therefore touched only in the ordered stages. When a tare
 * is asked for, it reads the start of the input first and rewinds it, so the same samples are
 * converted afterwards with the new bias.
 */
#include "conversion_pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binary_source.hpp"
#include "chunk.hpp"
#include "chunk_conversion.hpp"
#include "command_error.hpp"
#include "csv_sink.hpp"
#include "csv_source.hpp"
#include "f64_sink.hpp"
#include "force_stream.hpp"
#include "hdf5_sink.hpp"
#include "hdf5_source.hpp"
#include "input_stream.hpp"
#include "ordered_work.hpp"
#include "output_sink.hpp"
#include "progress_bar.hpp"
#include "result_sink.hpp"
#include "sample_source.hpp"
#include "saturation_check.hpp"
#include "sensor_setup.hpp"
#include "setup_record.hpp"
#include "tare.hpp"
#include "time_base.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <recording/recording.hpp>

namespace veltrox_cli {
namespace {

// Holds one run's state. The calibration and settings are kept by reference and must outlive it.
// The input is declared before the progress bar, whose total comes from the input's size, and
// before the source that reads from it.
class Pipeline {
public:
    Pipeline(veltrox::Calibration& calibration, const PipelineSettings& settings)
        : cal_(calibration), s_(settings), in_(settings.inputPath),
          out_(settings.outputPath,
               settings.output == OutputFormat::Hdf5 ? OutputAccess::ByPath : OutputAccess::Bytes),
          progress_(in_.size()) {}

    PipelineReport run();

private:
    std::unique_ptr<SampleSource> makeSource();
    std::unique_ptr<ResultSink> makeSink();
    hdf5file::WriterLayout hdf5Layout() const;
    void tare();
    void convert();
    void order(Chunk& c);
    void finish(Chunk& c);

    veltrox::Calibration& cal_;
    const PipelineSettings& s_;
    InputStream in_;
    OutputSink out_;
    ProgressBar progress_;

    // The parts, in the order a chunk passes them.
    std::unique_ptr<SampleSource> source_;
    // Empty until the tare is done, because preparing the conversion must come after the bias is
    // set.
    std::optional<ChunkConversion> conversion_;
    std::optional<SaturationCheck> saturation_;
    std::optional<TimeBase> time_;
    std::optional<ForceStream> stream_;
    std::unique_ptr<ResultSink> sink_;

    std::size_t channels_ = 0; // values per sample
    std::size_t axes_ = 0;     // results per sample
    // Advanced by each chunk's extent, not by its samples, so that lines holding no sample still
    // count in error messages.
    std::uint64_t place_ = 1;  // the next chunk's first line (text) or sample (binary)
    std::vector<double> bias_; // the bias the conversion used, for the record
    bool told_ = false;        // the time base was told on standard error
    PipelineReport report_;
};

// Text input gets the allowed widths to check as it is parsed; the other formats have one fixed
// width, which is checked here before any sample is read.
std::unique_ptr<SampleSource> Pipeline::makeSource() {
    const recording::Widths allowed = recording::Widths::gauges(s_.gauges, cal_.TempCompEnabled());
    if (s_.input == InputFormat::Csv) {
        recording::Shape shape;
        shape.widths = allowed;
        shape.timeColumn = s_.timeColumn;
        shape.gauges = s_.gauges;
        return std::make_unique<CsvSource>(in_, shape);
    }
    recording::BinaryShape shape;
    shape.values =
        s_.binaryChannels != 0 ? s_.binaryChannels : recording::defaultBinaryValues(allowed);
    shape.timeColumn = s_.timeColumn;
    shape.valueBytes = s_.input == InputFormat::F32 ? 4 : 8;
    std::unique_ptr<Hdf5Source> hdf5;
    if (s_.input == InputFormat::Hdf5) {
        hdf5 = std::make_unique<Hdf5Source>(s_.inputPath, s_.dataset, s_.timeColumn,
                                            in_.size().value_or(0));
        // The dataset decides its own width, overriding the channel count set above.
        shape.values = hdf5->channels();
    }
    if (!allowed.allows(shape.values)) {
        recording::Problem wrong;
        wrong.fault = recording::Fault::WrongWidth;
        wrong.found = shape.values;
        wrong.allowed = allowed;
        // A dataset's width is the input's fault; --channels, the command line's.
        throw CommandError(
            (hdf5 ? "dataset " + s_.dataset : "--channels " + std::to_string(shape.values)) + ": " +
                recording::describe(wrong),
            hdf5 ? CommandError::Cause::Work : CommandError::Cause::CommandLine);
    }
    if (hdf5) {
        return hdf5;
    }
    return std::make_unique<BinarySource>(in_, shape);
}

// Needs the axis count, the time base, the saturation check and the source in place, since the
// columns are derived from them.
std::unique_ptr<ResultSink> Pipeline::makeSink() {
    using Times = ResultColumns::Times;
    const bool hdf5 = s_.output == OutputFormat::Hdf5;
    ResultColumns columns;
    columns.axes = axes_;
    columns.saturation = saturation_.has_value();
    // HDF5 output takes times as numbers even when the input has them as text. Other outputs pass
    // a time column on in the form the source holds it, and made times are numbers everywhere.
    if (time_->made() || (time_->fromColumn() && hdf5)) {
        columns.times = Times::Seconds;
    } else if (time_->fromColumn()) {
        columns.times = source_->timesAreText() ? Times::Texts : Times::Values;
    }
    switch (s_.output) {
    case OutputFormat::Csv:
        return std::make_unique<CsvSink>(out_, columns, time_->title(), axisTitles(cal_),
                                         s_.precision);
    case OutputFormat::F64:
        return std::make_unique<F64Sink>(out_, columns);
    case OutputFormat::Hdf5:
        break;
    }
    // The layout is passed as a function because the bias and rate it records may not be known
    // yet.
    return std::make_unique<Hdf5Sink>(out_, s_.outputPath, columns,
                                      [this] { return hdf5Layout(); });
}

// The HDF5 file's layout, asked for with its first rows: by then the bias
// and the filter's rate are known for its root.
hdf5file::WriterLayout Pipeline::hdf5Layout() const {
    hdf5file::WriterLayout layout;
    layout.columns = axisColumns(cal_);
    layout.time = time_->inOutput();
    layout.saturated = saturation_.has_value();
    layout.root = s_.setup;
    layout.root.numbers.emplace_back(kBiasAttribute, bias_);
    // A rate of zero means none is known, and no rate is recorded. Otherwise the stored rate is
    // that of the rows kept: 1000 samples a second decimated by 10 are recorded as 100, beside the
    // input rate of 1000.
    if (stream_->rate() > 0.0) {
        const double stored = stream_->rate() / static_cast<double>(s_.stream.decimate);
        layout.root.numbers.push_back({kRateAttribute, {stored}});
        layout.root.numbers.push_back({kInputRateAttribute, {stream_->rate()}});
    }
    const std::string filter = stream_->Description();
    if (!filter.empty()) {
        layout.root.texts.emplace_back(kFilterAttribute, filter);
    }
    return layout;
}

// The mean of the first biasRows samples becomes the bias; they are read
// again to be converted.
void Pipeline::tare() {
    Tare tare(channels_, s_.biasRows);
    const std::uint64_t first = place_;
    source_->mark();
    // Set in the ordered stage and read by the reading stage, which may run on different threads.
    std::atomic<bool> enough{false};
    bool waited = false; // the last chunk ended where the input was idle
    OrderedWork<Chunk> work(s_.threads, 2 * static_cast<std::size_t>(s_.threads) + 2);
    work.run(
        [&](Chunk& c) {
            // The tare may have all its samples by now: ask before waiting
            // for input that need not come.
            if (waited && !work.waitUntilFinished()) {
                return false;
            }
            if (enough || !source_->read(c)) {
                return false;
            }
            waited = c.flush;
            return true;
        },
        [&](Chunk& c) { source_->parse(c); },
        [&](Chunk& c) {
            if (enough) {
                return; // read ahead of the samples the tare needs
            }
            // This comes before the problem check on purpose: once the tare has its samples, a
            // fault further on in the chunk is left for the conversion to meet and report.
            if (tare.add(c.voltages(), c.samples)) {
                enough = true;
                return;
            }
            if (c.problem) {
                source_->fail(place_ + c.problem->at, c.problem->what);
            }
            place_ += c.extent;
            source_->checkEnd(c, place_);
        });
    // The input ended too early; a mean of fewer samples than asked for is not used.
    if (!tare.complete()) {
        source_->failWhole(std::to_string(tare.taken()) + " samples, fewer than the " +
                           std::to_string(s_.biasRows) + " that --bias-rows asks for");
    }
    bias_ = tare.mean();
    automation::SafeArray mean =
        automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(channels_));
    std::copy(bias_.begin(), bias_.end(), mean.dataAs<double>());
    // The bias goes into the calibration itself, where Prepare() finds it later.
    cal_.Bias(automation::Variant::fromArray(std::move(mean)));
    source_->rewind();
    // The same lines or samples are counted again from the start, so the place must go back with
    // the input.
    place_ = first;
}

// The ordered stage: the chunk's place in the input, then the filter and
// the decimation.
void Pipeline::order(Chunk& c) {
    // Only here are chunks known to arrive in input order, so the workers before this stage record
    // problems relative to the chunk and leave the absolute place to it.
    c.place = place_;
    place_ += c.extent;
    if (c.problem) {
        source_->fail(c.place + c.problem->at, c.problem->what);
    }
    // The stream drops rows in place, so every per-row list in use is handed over; one left out
    // would no longer line up with the results. A null pointer marks a list this run does not
    // have.
    StreamRows rows;
    rows.rows = &c.samples;
    rows.results = &c.results;
    rows.seconds = time_->readsSeconds() ? &c.seconds : nullptr;
    rows.timeTexts = time_->fromColumn() && source_->timesAreText() ? &c.rows.times : nullptr;
    rows.timeValues = time_->fromColumn() && !source_->timesAreText() ? &c.timeValues : nullptr;
    rows.flags = saturation_ ? &c.flags : nullptr;
    rows.firstKept = &c.firstSample;
    rows.keptStep = &c.sampleStep;
    if (std::optional<StreamProblem> p = stream_->take(rows)) {
        source_->fail(c.place + source_->placeOfRow(c, p->row), p->what);
    }
    // A rate taken from the time column is known only after some samples have passed, so it is
    // told once, here, rather than at the start.
    if (!told_ && time_->readsSeconds() && stream_->rate() > 0.0) {
        time_->tell(*source_, stream_->rate());
        told_ = true;
    }
}

void Pipeline::finish(Chunk& c) {
    sink_->write(c);
    if (c.flush) {
        out_.flush();
    }
    report_.saturated += c.flagged;
    report_.samples += c.converted;
    progress_.update(c.readUpTo);
    // Checked last, so that the whole samples or lines before a bad end are written before the
    // failure is reported.
    source_->checkEnd(c, c.place + c.extent);
}

void Pipeline::convert() {
    OrderedWork<Chunk> work(s_.threads, 2 * static_cast<std::size_t>(s_.threads) + 2);
    work.run([&](Chunk& c) { return source_->read(c); },
             [&](Chunk& c) {
                 source_->parse(c);
                 conversion_->convert(c, *source_);
                 // Taken now because decimation later lowers samples to the rows kept, while the
                 // report counts all that were converted.
                 c.converted = c.samples;
                 c.flagged = 0;
                 // A chunk with a problem is failed in order() anyway, so its flags and times are
                 // not worked out. The count is zeroed first because chunks are reused.
                 if (saturation_ && !c.problem) {
                     c.flagged = saturation_->flag(c.voltages(), channels_, c.results.data(), axes_,
                                                   c.samples, c.flags);
                 }
                 if (time_->readsSeconds() && !c.problem) {
                     time_->readSeconds(c, *source_);
                 }
             },
             [&](Chunk& c) { order(c); },
             [&](Chunk& c) {
                 // Has to follow order(), which sets the numbers of the kept samples: with a first
                 // sample of 0 and a step of 10, the fourth kept row is sample 30.
                 if (time_->made()) {
                     time_->makeSeconds(c);
                 }
                 sink_->format(c);
             },
             [&](Chunk& c) { finish(c); });
}

// The steps build on one another: the source gives the channels and time column, these shape the
// time base and the stream, and the sink needs them all.
PipelineReport Pipeline::run() {
    bias_ = s_.bias;
    source_ = makeSource();
    place_ = source_->firstPlace();
    channels_ = source_->channels();
    // A negative count is taken as 0; cast directly, -1 would become a huge size.
    axes_ = static_cast<std::size_t>(std::max<std::int16_t>(cal_.NumAxes(), 0));
    const bool filter = s_.stream.cutoff.has_value();
    time_.emplace(*source_, s_.stream.rate, filter, s_.output == OutputFormat::Hdf5);
    StreamSettings stream = s_.stream;
    stream.timeColumn = time_->fromColumn();
    stream.timeTexts = time_->fromColumn() && source_->timesAreText();
    stream.timeUnit = time_->unit();
    stream.axes = axes_;
    stream_.emplace(stream);
    // The rate is already known here, so it is told before any input is awaited.
    if (time_->readsSeconds() && !time_->rateFromColumn()) {
        time_->tell(*source_, stream_->rate());
        told_ = true;
    }
    if (s_.flagSaturation) {
        saturation_.emplace(SaturationCheck::limitsOf(cal_, channels_, s_.gauges));
    }
    sink_ = makeSink();
    sink_->begin();
    // For piped input, what begin() wrote goes out now, since the first samples may be long in
    // coming.
    if (!in_.isFile()) {
        out_.flush();
    }
    if (s_.biasRows > 0) {
        tare();
    }
    // Prepared only after the tare, so that the measured bias is part of it.
    conversion_.emplace(cal_.Prepare(), channels_, axes_);
    convert();
    stream_->finish();
    sink_->finish();
    progress_.finish();
    // Reached only when every stage has finished; an exception on the way leaves the output
    // uncommitted.
    out_.commit();
    return report_;
}

} // namespace

// With a tare, the caller's calibration keeps the measured bias after the run.
PipelineReport runConversion(veltrox::Calibration& calibration, const PipelineSettings& settings) {
    Pipeline pipeline(calibration, settings);
    return pipeline.run();
}

} // namespace veltrox_cli
