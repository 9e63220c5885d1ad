#include "conversion_pipeline.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "command_error.hpp"
#include "csv_reader.hpp"
#include "input_stream.hpp"
#include "ordered_work.hpp"
#include "output_sink.hpp"
#include "parallel.hpp"
#include "progress_bar.hpp"
#include "sensor_setup.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>

namespace veltrox_cli {
namespace {

// Bytes read at a time from a file; a pipe gives what it has.
constexpr std::size_t kFileChunk = 8 << 20;
// A file is converted in pieces of about this many bytes, several at once.
constexpr std::size_t kChunk = 256 << 10;
constexpr std::size_t kPipeChunk = 64 << 10;
// Below this much text a block is parsed on one thread.
constexpr std::size_t kParallelText = 256 << 10;
// The longest line accepted: memory stays bounded whatever the input.
constexpr std::size_t kMaxLine = 1 << 20;

// One part of a block: its rows and, after the conversion, their results.
struct Part {
    CsvRows csv;                    // CSV input
    std::vector<double> values;     // binary input: rows × channels
    std::vector<double> timeValues; // binary input with a time column
    std::size_t rowCount = 0;
    std::vector<double> results;
    std::string text; // formatted output
    std::uint64_t flagged = 0;

    const double* voltages() const { return csv.rows() ? csv.values.data() : values.data(); }
};

// What stops the conversion of a part: its line within the part and what is wrong.
struct PartProblem {
    std::uint64_t line = 0;
    std::string what;
};

// A block of input: its own copy of the text (CSV) and the parts it was read into.
struct Block {
    std::string text; // its bytes are the first length of this buffer
    std::size_t length = 0;
    std::uint64_t firstLine = 0; // line (from 1) or sample (from 1) of its start
    std::uint64_t readUpTo = 0;  // bytes of the input read up to its end
    std::vector<Part> parts;
    std::optional<PartProblem> problem; // converted on a worker thread: what stopped it
    std::size_t rows() const {
        std::size_t n = 0;
        for (const Part& p : parts) {
            n += p.rowCount;
        }
        return n;
    }
};

// A sample the library cannot convert: its row in its part and the error.
struct RowProblem {
    std::size_t row = 0;
    std::string what;
};

// The formatted parts of a block, in order.
void writeBlock(OutputSink& out, const Block& block) {
    for (const Part& p : block.parts) {
        out.writeDirect(p.text);
    }
}

// A line longer than kMaxLine, met while reading a block: the lines of the
// block before it.
struct LongLine {
    std::uint64_t linesBefore;
};

// Makes buffer at least n bytes long, keeping its contents; a buffer that
// is long enough already is left alone, so its bytes are written once.
void growTo(std::string& buffer, std::size_t n) {
    if (buffer.size() < n) {
        buffer.resize(std::max(n, buffer.size() + buffer.size() / 2));
    }
}

class Pipeline {
public:
    Pipeline(veltrox::Calibration& calibration, const PipelineSettings& settings)
        : cal_(calibration), s_(settings), in_(settings.inputPath), out_(settings.outputPath),
          progress_(in_.size()) {}

    PipelineReport run();

private:
    std::string where(std::uint64_t n) const {
        return s_.input == InputFormat::Csv ? "line " + std::to_string(n)
                                            : "sample " + std::to_string(n);
    }
    [[noreturn]] void fail(std::uint64_t n, const std::string& what) const {
        throw CommandError(in_.name() + ": " + where(n) + ": " + what);
    }

    [[noreturn]] void failLongLine(const LongLine& l) const {
        fail(nextLine_ + l.linesBefore, "longer than " + std::to_string(kMaxLine) + " bytes");
    }

    void start();
    bool readCsvBlock(Block& block, std::size_t fileChunk = kFileChunk);
    bool readBinaryBlock(Block& block, std::size_t fileChunk = kFileChunk);
    std::vector<std::string_view> splitBlock(const Block& block) const;
    void parseCsv(Block& block);
    std::optional<PartProblem> parsePart(std::string_view text, Part& p) const;
    std::optional<PartProblem> convertAndFormat(Part& p, unsigned threads,
                                                std::optional<PartProblem> unreadable);
    // The line (CSV) or sample (binary) of a part's row, counted within the part.
    std::uint64_t lineOf(const Part& p, std::size_t row) const {
        return s_.input == InputFormat::Csv ? p.csv.lineOfRow[row] : row;
    }
    void parseConvertFormat(Block& block);
    void convertFileInChunks();
    std::optional<RowProblem> convertRows(Part& p, unsigned threads);
    void convertPart(Part& p, std::uint64_t line, unsigned threads);
    void formatPart(Part& p) const;
    void checkChannels(std::size_t channels, std::uint64_t line) const;
    void process(Block& block);
    void emit(std::unique_ptr<Block> block);
    void convert(Block& block);
    void biasFromPending();
    std::unique_ptr<Block> takeBlock();

    veltrox::Calibration& cal_;
    std::mutex convertTurn_; // a calibration converts one batch at a time
    const PipelineSettings& s_;
    InputStream in_;
    OutputSink out_;
    ProgressBar progress_;

    std::size_t channels_ = 0;
    std::size_t axes_ = 0;
    std::string carry_; // the start of a line not yet complete
    std::uint64_t nextLine_ = 1;
    std::uint64_t consumed_ = 0;
    bool atEnd_ = false;
    std::vector<std::unique_ptr<Block>> spare_;
    std::deque<std::unique_ptr<Block>> pending_; // blocks waiting for the bias
    std::size_t pendingRows_ = 0;
    bool biased_ = true;
    std::optional<SaturationLimits> saturation_;
    std::optional<SampleWriter> writer_;
    PipelineReport report_;
    std::vector<std::string> titles_;
    std::string timeTitle_ = "time";
};

std::unique_ptr<Block> Pipeline::takeBlock() {
    if (!spare_.empty()) {
        std::unique_ptr<Block> b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    return std::make_unique<Block>();
}

void Pipeline::checkChannels(std::size_t channels, std::uint64_t line) const {
    const std::size_t gauges = s_.gauges;
    const bool tc = cal_.TempCompEnabled();
    const std::size_t needed = std::max<std::size_t>(tc ? 7 : 6, gauges + (tc ? 1 : 0));
    if (channels < needed) {
        const std::string what =
            std::to_string(gauges) + " gauges" +
            (tc ? " and the thermistor, temperature compensation being on" : "");
        const std::string text = std::to_string(channels) + (channels == 1 ? " value" : " values") +
                                 " per sample, the calibration needs " + std::to_string(needed) +
                                 " (" + what + ")";
        if (s_.input == InputFormat::Csv) {
            fail(line, text);
        }
        throw CommandError(in_.name() + ": " + text);
    }
}

// Reads up to the first line, which says whether there is a header and how
// many channels there are, and writes the header of the output.
void Pipeline::start() {
    axes_ = static_cast<std::size_t>(std::max<std::int16_t>(cal_.NumAxes(), 0));
    titles_ = axisTitles(cal_);
    if (s_.input == InputFormat::Csv) {
        for (;;) {
            const std::size_t nl = carry_.find('\n');
            if (nl == std::string::npos && !atEnd_) {
                if (carry_.size() > kMaxLine) {
                    fail(nextLine_, "longer than " + std::to_string(kMaxLine) + " bytes");
                }
                const std::size_t at = carry_.size();
                carry_.resize(at + kPipeChunk);
                const std::size_t n = in_.readSome(carry_.data() + at, kPipeChunk);
                carry_.resize(at + n);
                consumed_ += n;
                atEnd_ = n == 0;
                continue;
            }
            const std::string line = carry_.substr(0, nl);
            CsvStart first;
            try {
                first = inspectFirstLine(line, s_.timeColumn);
            } catch (const CsvError& e) {
                fail(nextLine_, e.what());
            }
            if (first.blank && nl != std::string::npos) {
                carry_.erase(0, nl + 1);
                ++nextLine_;
                continue;
            }
            if (first.blank) {
                throw CommandError(in_.name() + ": no samples");
            }
            channels_ = first.channels;
            checkChannels(channels_, nextLine_);
            if (first.header) {
                if (s_.timeColumn && !first.names.empty()) {
                    timeTitle_ = first.names.front();
                }
                carry_.erase(0, nl == std::string::npos ? carry_.size() : nl + 1);
                ++nextLine_;
            }
            break;
        }
    } else {
        channels_ = s_.binaryChannels;
        checkChannels(channels_, 0);
    }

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
    writer_.emplace(s_.output, s_.timeColumn, saturation_ ? &*saturation_ : nullptr);
    out_.write(writer_->header(timeTitle_, titles_));
    if (!in_.isFile()) {
        out_.flush();
    }
}

// The next block of complete lines (at least one unless the input has
// ended); false at the end of the input.
bool Pipeline::readCsvBlock(Block& block, std::size_t fileChunk) {
    const std::size_t chunk = in_.isFile() ? fileChunk : kPipeChunk;
    std::size_t length = carry_.size();
    growTo(block.text, length + chunk);
    std::memcpy(block.text.data(), carry_.data(), length);
    carry_.clear();
    while (!atEnd_) {
        const std::size_t complete =
            completeLinesLength(std::string_view(block.text.data(), length));
        if (complete > 0 && (!in_.isFile() || length >= chunk)) {
            break;
        }
        if (length - complete > kMaxLine) {
            throw LongLine{static_cast<std::uint64_t>(
                std::count(block.text.data(), block.text.data() + complete, '\n'))};
        }
        growTo(block.text, length + chunk);
        const std::size_t n = in_.readSome(block.text.data() + length, chunk);
        length += n;
        consumed_ += n;
        atEnd_ = n == 0;
    }
    if (!atEnd_) {
        const std::size_t complete =
            completeLinesLength(std::string_view(block.text.data(), length));
        carry_.assign(block.text.data() + complete, length - complete);
        length = complete;
    }
    block.length = length;
    block.readUpTo = consumed_ - carry_.size();
    return length > 0;
}

bool Pipeline::readBinaryBlock(Block& block, std::size_t fileChunk) {
    const std::size_t valueSize = s_.input == InputFormat::F64 ? 8 : 4;
    const std::size_t perRow = channels_ + (s_.timeColumn ? 1 : 0);
    const std::size_t rowBytes = perRow * valueSize;
    const std::size_t chunk = in_.isFile() ? fileChunk : kPipeChunk;
    const std::size_t maxRows = std::max<std::size_t>(1, chunk / rowBytes);
    std::size_t length = carry_.size();
    growTo(block.text, std::max(length, maxRows * rowBytes) + chunk);
    std::memcpy(block.text.data(), carry_.data(), length);
    carry_.clear();
    while (!atEnd_ && length < rowBytes * (in_.isFile() ? maxRows : 1)) {
        const std::size_t want = in_.isFile() ? maxRows * rowBytes - length : chunk;
        growTo(block.text, length + want);
        const std::size_t n = in_.isFile() ? in_.readFull(block.text.data() + length, want)
                                           : in_.readSome(block.text.data() + length, want);
        length += n;
        consumed_ += n;
        atEnd_ = n == 0 || (in_.isFile() && n < want);
    }
    const std::string_view raw(block.text.data(), length);
    const std::size_t rows = raw.size() / rowBytes;
    if (atEnd_ && raw.size() % rowBytes != 0) {
        fail(nextLine_ + rows, "the input ends inside this sample (" +
                                   std::to_string(raw.size() % rowBytes) + " of " +
                                   std::to_string(rowBytes) + " bytes)");
    }
    carry_.assign(raw, rows * rowBytes);
    block.firstLine = nextLine_;
    block.readUpTo = consumed_ - carry_.size();
    block.parts.resize(1);
    Part& p = block.parts[0];
    p.csv.clear();
    p.rowCount = rows;
    p.values.resize(rows * channels_);
    p.timeValues.resize(s_.timeColumn ? rows : 0);
    const char* at = raw.data();
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < perRow; ++c, at += valueSize) {
            double v;
            if (valueSize == 8) {
                std::memcpy(&v, at, 8);
            } else {
                float f;
                std::memcpy(&f, at, 4);
                v = f;
            }
            if (s_.timeColumn && c == 0) {
                p.timeValues[r] = v;
            } else {
                p.values[r * channels_ + c - (s_.timeColumn ? 1 : 0)] = v;
            }
        }
    }
    // The library checks the values it converts; a NaN among them fails there
    // and the failing sample is found then.
    nextLine_ += rows;
    return rows > 0;
}

// A block's text cut at line ends into as many pieces as there are
// threads, or into one when it is small.
std::vector<std::string_view> Pipeline::splitBlock(const Block& block) const {
    const std::string_view text(block.text.data(), block.length);
    std::size_t parts = 1;
    if (s_.threads > 1 && text.size() >= kParallelText) {
        parts = s_.threads;
    }
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        std::size_t end = i + 1 == parts ? text.size() : text.size() * (i + 1) / parts;
        if (end < begin) {
            end = begin;
        }
        if (i + 1 < parts) {
            const std::size_t nl = text.find('\n', end == 0 ? 0 : end - 1);
            end = nl == std::string_view::npos ? text.size() : nl + 1;
        }
        pieces.push_back(text.substr(begin, end - begin));
        begin = end;
    }
    return pieces;
}

// Parses a block's text into parts, on several threads when it is large.
void Pipeline::parseCsv(Block& block) {
    block.firstLine = nextLine_;
    const std::vector<std::string_view> pieces = splitBlock(block);
    block.parts.resize(pieces.size());
    std::vector<std::optional<CsvError>> errors(pieces.size());
    runInParallel(pieces.size(), [&](std::size_t i) {
        try {
            parseCsvBlock(pieces[i], channels_, s_.timeColumn, block.parts[i].csv);
        } catch (const CsvError& e) {
            errors[i] = e;
        }
        block.parts[i].rowCount = block.parts[i].csv.rows();
    });
    std::uint64_t line = block.firstLine;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (errors[i]) {
            fail(line + errors[i]->line(), errors[i]->what());
        }
        line += block.parts[i].csv.lines;
    }
    nextLine_ = line;
}

// Converts a part's samples, the library sharing them out among threads;
// conversions take turns.  When the batch fails, converts the samples again
// one by one and returns the row at fault and its error, as converting it
// alone raises it.
std::optional<RowProblem> Pipeline::convertRows(Part& p, unsigned threads) {
    p.results.resize(p.rowCount * axes_);
    const std::span<const double> in(p.voltages(), p.rowCount * channels_);
    std::lock_guard<std::mutex> lock(convertTurn_);
    try {
        cal_.ConvertBatch(in, channels_, p.results, {}, {}, threads);
    } catch (const automation::Error&) {
        for (std::size_t r = 0; r < p.rowCount; ++r) {
            try {
                cal_.ConvertToFT(in.subspan(r * channels_, channels_),
                                 std::span<double>(p.results).subspan(r * axes_, axes_));
            } catch (const automation::Error& e) {
                return RowProblem{r, describe(e)};
            }
        }
        throw;
    }
    return std::nullopt;
}

// Converts a part whose first line (or sample) is line.
void Pipeline::convertPart(Part& p, std::uint64_t line, unsigned threads) {
    if (const std::optional<RowProblem> bad = convertRows(p, threads)) {
        fail(line + lineOf(p, bad->row), bad->what);
    }
}

void Pipeline::convert(Block& block) {
    std::uint64_t line = block.firstLine;
    for (Part& p : block.parts) {
        // One part alone (binary input, a small block) is shared out among
        // the threads by the library; parts of a block divided among
        // threads already are converted one after the other.
        convertPart(p, line, block.parts.size() == 1 ? s_.threads : 1);
        line += s_.input == InputFormat::Csv ? p.csv.lines : p.rowCount;
    }
}

// Formats a converted part into its text.
void Pipeline::formatPart(Part& p) const {
    p.text.clear();
    ResultRows rows;
    rows.rows = p.rowCount;
    rows.axes = axes_;
    rows.channels = channels_;
    rows.voltages = p.voltages();
    rows.results = p.results.data();
    if (s_.timeColumn) {
        if (s_.input == InputFormat::Csv) {
            rows.timeTexts = p.csv.times.data();
        } else {
            rows.timeValues = p.timeValues.data();
        }
    }
    p.flagged = writer_->append(rows, p.text);
}

// Reads a part's text into its rows; the first line that cannot be read,
// when there is one, with the rows before it read.
std::optional<PartProblem> Pipeline::parsePart(std::string_view text, Part& p) const {
    std::optional<PartProblem> unreadable;
    try {
        parseCsvBlock(text, channels_, s_.timeColumn, p.csv);
    } catch (const CsvError& e) {
        unreadable = PartProblem{e.line(), e.what()};
    }
    p.rowCount = p.csv.rows();
    return unreadable;
}

// Converts a part's rows and formats them.  Stops at the first line that
// cannot be read (unreadable, from parsePart) or sample that cannot be
// converted, whichever comes first, and returns its line within the part and
// what is wrong; throws when formatting fails.
std::optional<PartProblem> Pipeline::convertAndFormat(Part& p, unsigned threads,
                                                      std::optional<PartProblem> unreadable) {
    if (const std::optional<RowProblem> bad = convertRows(p, threads)) {
        return PartProblem{lineOf(p, bad->row), bad->what};
    }
    if (unreadable) {
        return unreadable;
    }
    formatPart(p);
    return std::nullopt;
}

// A CSV block from a pipe once the bias is known, converted at once.
void Pipeline::parseConvertFormat(Block& block) {
    block.firstLine = nextLine_;
    block.parts.resize(1);
    Part& p = block.parts[0];
    if (const std::optional<PartProblem> problem = convertAndFormat(
            p, s_.threads, parsePart(std::string_view(block.text.data(), block.length), p))) {
        fail(block.firstLine + problem->line, problem->what);
    }
    nextLine_ += p.csv.lines;
    report_.saturated += p.flagged;
    report_.samples += p.rowCount;
}

// The rest of a file once the bias is known: read in chunks on this thread,
// each chunk parsed, converted and formatted on one of the worker threads,
// and written in order on a thread of its own, so that reading, converting
// and writing go on at once.  The lines of a CSV chunk are known once the
// chunks before it are written (only the writing thread counts them then);
// a binary chunk's first sample is known as it is read.
void Pipeline::convertFileInChunks() {
    const bool csv = s_.input == InputFormat::Csv;
    OrderedWork<Block> work(s_.threads, 2 * static_cast<std::size_t>(s_.threads) + 2);
    work.run([&](Block& b) { return csv ? readCsvBlock(b, kChunk) : readBinaryBlock(b, kChunk); },
             [&](Block& b) {
                 b.parts.resize(1);
                 Part& p = b.parts[0];
                 const std::optional<PartProblem> unreadable =
                     csv ? parsePart(std::string_view(b.text.data(), b.length), p) : std::nullopt;
                 b.problem = convertAndFormat(p, 1, unreadable);
             },
             [&](Block& b) {
                 const Part& p = b.parts[0];
                 const std::uint64_t first = csv ? nextLine_ : b.firstLine;
                 if (b.problem) {
                     fail(first + b.problem->line, b.problem->what);
                 }
                 out_.writeDirect(p.text);
                 if (csv) {
                     nextLine_ += p.csv.lines;
                 }
                 report_.saturated += p.flagged;
                 report_.samples += p.rowCount;
                 progress_.update(b.readUpTo);
             });
}

// The mean of the first biasRows samples of the pending blocks becomes the bias.
void Pipeline::biasFromPending() {
    const std::size_t n = std::min(s_.biasRows, pendingRows_);
    if (n < s_.biasRows) {
        throw CommandError(in_.name() + ": " + std::to_string(pendingRows_) +
                           " samples, fewer than the " + std::to_string(s_.biasRows) +
                           " that --bias-rows asks for");
    }
    std::vector<double> sum(channels_, 0.0);
    std::size_t taken = 0;
    for (const auto& block : pending_) {
        for (const Part& p : block->parts) {
            const double* v = p.voltages();
            for (std::size_t r = 0; r < p.rowCount && taken < n; ++r, ++taken) {
                for (std::size_t c = 0; c < channels_; ++c) {
                    sum[c] += v[r * channels_ + c];
                }
            }
        }
    }
    automation::SafeArray mean =
        automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(channels_));
    for (std::size_t c = 0; c < channels_; ++c) {
        mean.dataAs<double>()[c] = sum[c] / static_cast<double>(n);
    }
    cal_.Bias(automation::Variant::fromArray(std::move(mean)));
    biased_ = true;
}

void Pipeline::process(Block& block) {
    convert(block);
    runInParallel(block.parts.size(), [&](std::size_t i) { formatPart(block.parts[i]); });
    for (const Part& p : block.parts) {
        report_.saturated += p.flagged;
        report_.samples += p.rowCount;
    }
}

// Writes a converted block, at once when the input is a pipe.
void Pipeline::emit(std::unique_ptr<Block> block) {
    writeBlock(out_, *block);
    if (!in_.isFile()) {
        out_.flush();
    }
    progress_.update(block->readUpTo);
    spare_.push_back(std::move(block));
}

PipelineReport Pipeline::run() {
    start();
    biased_ = s_.biasRows == 0;
    for (;;) {
        if (in_.isFile() && biased_) {
            try {
                convertFileInChunks();
            } catch (const LongLine& l) {
                failLongLine(l); // raised once the lines before it are counted
            }
            break;
        }
        std::unique_ptr<Block> block = takeBlock();
        bool more = false;
        try {
            more = s_.input == InputFormat::Csv ? readCsvBlock(*block) : readBinaryBlock(*block);
        } catch (const LongLine& l) {
            failLongLine(l);
        }
        if (!more) {
            break;
        }
        if (s_.input == InputFormat::Csv && biased_) {
            parseConvertFormat(*block);
            emit(std::move(block));
            continue;
        }
        if (s_.input == InputFormat::Csv) {
            parseCsv(*block);
        }
        if (!biased_) {
            pendingRows_ += block->rows();
            pending_.push_back(std::move(block));
            if (pendingRows_ >= s_.biasRows) {
                biasFromPending();
                while (!pending_.empty()) {
                    process(*pending_.front());
                    emit(std::move(pending_.front()));
                    pending_.pop_front();
                }
            }
            continue;
        }
        process(*block);
        emit(std::move(block));
    }
    if (!biased_) {
        biasFromPending(); // fails: too few samples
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
