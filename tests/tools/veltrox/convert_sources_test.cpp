// Where veltrox convert's samples come from, each part alone: the input's
// bytes read twice from a mark, the chunks cut at line ends and whole
// samples whatever the reads return, and the CSV, binary and HDF5 sources
// with their refusals.  Each input is read from a file and from a FIFO that
// pauses between pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "binary_source.hpp"
#include "chunk_reader.hpp"
#include "command_error.hpp"
#include "convert_parts_fixture.hpp"
#include "csv_source.hpp"
#include "hdf5_source.hpp"
#include "input_stream.hpp"
#include "pipe_size.hpp"
#include <hdf5file/writer.hpp>
#include <recording/time.hpp>

namespace {

using convert_parts::Feeder;
using convert_parts::Folder;
using veltrox_cli::Chunk;
using veltrox_cli::ChunkBytes;
using veltrox_cli::ChunkReader;
using veltrox_cli::CommandError;
using veltrox_cli::InputStream;

constexpr std::size_t kChunk = ChunkReader::kChunk;

struct Read {
    std::vector<std::string> chunks;
    std::vector<bool> flushes;
    ChunkBytes::EndProblem end = ChunkBytes::EndProblem::None;
};

Read readAll(ChunkReader& reader) {
    Read r;
    Chunk c;
    while (reader.read(c)) {
        r.chunks.emplace_back(c.bytes());
        r.flushes.push_back(c.flush);
        r.end = c.endProblem;
    }
    return r;
}

std::string joined(const Read& r) {
    std::string all;
    for (const std::string& c : r.chunks) {
        all += c;
    }
    return all;
}

// Lines of a given length, each ending with end.
std::string lines(std::size_t count, std::size_t length, const std::string& end) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += std::string(length, static_cast<char>('a' + i % 26)) + end;
    }
    return text;
}

// The text with every line end (CR LF, CR or LF) written as LF.
std::string oneLineEnd(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// Each case: text input and the bytes its chunks may leave out at the end
// (none: every byte is in a chunk), read from a file and through a FIFO in
// pieces; a chunk ends only at a line end, and the LF of a CR LF cut after
// its CR is left out of the next chunk.
TEST(ConvertChunks, TextChunksEndAtLineEndsFromAFileAndAPipe) {
    struct Case {
        const char* name;
        std::string text;
        ChunkBytes::EndProblem end;
        std::size_t leftOut; // bytes at the end in no chunk (a line too long)
    };
    const std::string carriageAtEdge = std::string(kChunk - 1, 'x') + "\r\n" + lines(9, 40, "\r\n");
    const Case cases[] = {
        {"LF lines over several chunks", lines(20000, 40, "\n"), ChunkBytes::EndProblem::None, 0},
        {"CR LF with the CR last in the first read", carriageAtEdge, ChunkBytes::EndProblem::None,
         0},
        {"bare CR lines", lines(15000, 50, "\r"), ChunkBytes::EndProblem::None, 0},
        {"the last line without its end", lines(9000, 60, "\n") + "tail",
         ChunkBytes::EndProblem::None, 0},
        {"a line longer than the longest accepted",
         lines(3, 10, "\n") + std::string(3 * ChunkReader::kMaxLine, 'z') + "\n",
         ChunkBytes::EndProblem::LongLine, 3 * ChunkReader::kMaxLine + 1},
    };
    for (const Case& c : cases) {
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (piped ? ", pipe" : ", file"));
            Folder folder;
            std::string path = folder.write("in.csv", c.text);
            std::optional<Feeder> feeder;
            if (piped) {
                // Pieces that cut lines anywhere, the first a line alone.
                std::vector<std::string> pieces;
                const std::size_t first = c.text.find_first_of("\r\n") + 1;
                pieces.push_back(c.text.substr(0, first));
                for (std::size_t at = first; at < c.text.size(); at += 300007) {
                    pieces.push_back(c.text.substr(at, 300007));
                }
                feeder.emplace(folder, pieces, std::chrono::milliseconds(5), true);
                path = feeder->path();
            }
            InputStream in(path);
            ChunkReader reader(in, 0);
            Read r;
            Chunk first;
            ASSERT_TRUE(reader.read(first));
            if (feeder) {
                feeder->go();
            }
            const Read rest = readAll(reader);
            r.chunks.emplace_back(first.bytes());
            r.flushes.push_back(first.flush);
            r.chunks.insert(r.chunks.end(), rest.chunks.begin(), rest.chunks.end());
            r.flushes.insert(r.flushes.end(), rest.flushes.begin(), rest.flushes.end());
            r.end = rest.chunks.empty() ? first.endProblem : rest.end;
            EXPECT_EQ(r.end, c.end);
            // Each chunk read alone gives its lines: together, the input's.
            std::string all;
            for (const std::string& chunk : r.chunks) {
                all += oneLineEnd(chunk);
            }
            const std::string expected = oneLineEnd(c.text.substr(0, c.text.size() - c.leftOut));
            EXPECT_EQ(all.size(), expected.size());
            EXPECT_TRUE(all == expected);
            for (std::size_t k = 0; k + 1 < r.chunks.size(); ++k) {
                const std::string& chunk = r.chunks[k];
                ASSERT_FALSE(chunk.empty());
                const char last = chunk.back();
                EXPECT_TRUE(last == '\n' || last == '\r') << "chunk " << k;
                EXPECT_FALSE(last == '\r' && r.chunks[k + 1].front() == '\n')
                    << "a CR LF cut after chunk " << k;
                EXPECT_LE(chunk.size(), kChunk + ChunkReader::kMaxLine);
            }
            if (piped) {
                // The first line came alone and the pipe was idle after it.
                EXPECT_EQ(r.chunks.front().size(), c.text.find_first_of("\r\n") + 1);
                EXPECT_TRUE(r.flushes.front());
            }
        }
    }
}

// Binary chunks hold whole samples; a cut last sample stops the input.
TEST(ConvertChunks, BinaryChunksHoldWholeSamples) {
    for (const std::size_t extra : {std::size_t{0}, std::size_t{13}}) {
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(std::to_string(extra) + (piped ? " over, pipe" : " over, file"));
            Folder folder;
            std::string bytes;
            for (std::size_t i = 0; i < 56 * 12000 + extra; ++i) {
                bytes += static_cast<char>(i * 7 % 251);
            }
            std::string path = folder.write("in.f64", bytes);
            std::optional<Feeder> feeder;
            if (piped) {
                feeder.emplace(folder,
                               std::vector<std::string>{bytes.substr(0, 100), bytes.substr(100)});
                path = feeder->path();
            }
            InputStream in(path);
            ChunkReader reader(in, 56);
            const Read r = readAll(reader);
            for (const std::string& chunk : r.chunks) {
                EXPECT_EQ(chunk.size() % 56, 0u);
            }
            EXPECT_EQ(joined(r), bytes.substr(0, bytes.size() - extra));
            EXPECT_EQ(r.end, extra != 0 ? ChunkBytes::EndProblem::CutSample
                                        : ChunkBytes::EndProblem::None);
            EXPECT_EQ(reader.consumed(), bytes.size());
        }
    }
}

// The tare's two passes: what was read after the mark comes again after
// the rewind, then the input goes on; a pipe keeps its bytes in memory and,
// beyond 8 MiB, in a temporary file.
TEST(ConvertChunks, ReadsAgainFromTheMark) {
    for (const std::size_t lineCount : {std::size_t{1000}, std::size_t{250000}}) {
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(std::to_string(lineCount) + (piped ? " lines, pipe" : " lines, file"));
            Folder folder;
            const std::string text = lines(lineCount, 40, "\n");
            std::string path = folder.write("in.csv", text);
            std::optional<Feeder> feeder;
            if (piped) {
                feeder.emplace(folder, std::vector<std::string>{text});
                path = feeder->path();
            }
            InputStream in(path);
            ChunkReader reader(in, 0);
            Chunk c;
            ASSERT_TRUE(reader.read(c));
            const std::string first(c.bytes());
            reader.mark();
            const std::string rest = joined(readAll(reader));
            EXPECT_EQ(first + rest, text);
            reader.rewind();
            EXPECT_EQ(joined(readAll(reader)), rest);
        }
    }
}

recording::Shape gaugeShape(bool timeColumn = false) {
    recording::Shape shape;
    shape.widths = recording::Widths::gauges(6, false);
    shape.timeColumn = timeColumn;
    return shape;
}

// Each case: the lines before the samples and what the source makes of
// them: the first sample's line, the values per sample, the time title and
// unit, and the first sample's first value.
TEST(ConvertSources, CsvSourceReadsTheStartOnce) {
    struct Case {
        std::string text;
        bool timeFlag;
        std::uint64_t firstLine;
        std::size_t channels;
        bool timed;
        std::string title, unit;
        double firstValue;
    };
    const std::string six = "0.5,1,2,3,4,5\n";
    const Case cases[] = {
        {"g0,g1,g2,g3,g4,g5\n" + six, false, 2, 6, false, "time", "", 0.5},
        {six + six, false, 1, 6, false, "time", "", 0.5},
        {"\xEF\xBB\xBF" + six, false, 1, 6, false, "time", "", 0.5},
        {"# a comment\n\ntime [ms],a,b,c,d,e,f,t\n9,0.5,1,2,3,4,5,2.48\n", false, 4, 7, true,
         "time [ms]", "ms", 0.5},
        {"1.5," + six, true, 1, 6, true, "time", "s", 0.5},
        {"g0,g1,g2,g3,g4,g5\r\n0.25,1,2,3,4,5\r\n", false, 2, 6, false, "time", "", 0.25},
    };
    for (const Case& c : cases) {
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(c.text + (piped ? "(pipe)" : "(file)"));
            Folder folder;
            std::string path = folder.write("in.csv", c.text);
            std::optional<Feeder> feeder;
            if (piped) {
                feeder.emplace(folder, std::vector<std::string>{c.text});
                path = feeder->path();
            }
            InputStream in(path);
            veltrox_cli::CsvSource source(in, gaugeShape(c.timeFlag));
            EXPECT_EQ(source.firstPlace(), c.firstLine);
            EXPECT_EQ(source.channels(), c.channels);
            EXPECT_EQ(source.hasTimeColumn(), c.timed);
            EXPECT_EQ(source.timeTitle(), c.title);
            if (c.timed) {
                recording::TimeReading reading;
                EXPECT_FALSE(source.timeReading(reading));
                EXPECT_EQ(recording::symbolOf(reading.unit), c.unit);
            }
            Chunk chunk;
            ASSERT_TRUE(source.read(chunk));
            source.parse(chunk);
            ASSERT_FALSE(chunk.problem) << chunk.problem->what;
            ASSERT_GE(chunk.samples, 1u);
            EXPECT_EQ(chunk.voltages()[0], c.firstValue);
        }
    }
}

// A refused line stops its chunk there; a start with no samples, or a
// first line that is neither header nor sample, is refused at once.
TEST(ConvertSources, CsvSourceRefusals) {
    Folder folder;
    {
        InputStream in(folder.write("bad.csv", "g0,g1,g2,g3,g4,g5\n1,2,3,4,5,6\n\n1,2,x,4,5,6\n"));
        veltrox_cli::CsvSource source(in, gaugeShape());
        Chunk chunk;
        ASSERT_TRUE(source.read(chunk));
        source.parse(chunk);
        ASSERT_TRUE(chunk.problem);
        EXPECT_EQ(source.firstPlace() + chunk.problem->at, 4u); // the line in the file
        EXPECT_EQ(chunk.samples, 1u);
        EXPECT_EQ(source.where(4), "line 4");
    }
    struct Refusal {
        std::string text;
        std::string message;
    };
    const Refusal refusals[] = {
        {"# nothing but a comment\n", "no samples"},
        {"", "no samples"},
        {"1,2,3\n", "line 1: 3 values"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.text);
        InputStream in(folder.write("refused.csv", r.text));
        try {
            veltrox_cli::CsvSource source(in, gaugeShape());
            ADD_FAILURE() << "accepted";
        } catch (const CommandError& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

template <class T>
std::string binary(const std::vector<T>& values) {
    std::string bytes(values.size() * sizeof(T), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// f64 and f32 samples, with and without a time first; a value that is not
// finite stops the chunk at its sample and names the value.
TEST(ConvertSources, BinarySourceReadsSamplesAndRefusesWhatIsNotFinite) {
    struct Case {
        std::size_t valueBytes;
        bool timeColumn;
        std::size_t badAt; // the sample with a NaN (values count from the time); 0: none
        std::size_t badValue;
    };
    const Case cases[] = {{8, false, 0, 0},   {8, true, 0, 0},  {4, false, 0, 0},
                          {4, true, 3000, 2}, {8, false, 7, 6}, {8, true, 5000, 1}};
    const std::size_t samples = 6000; // more than one chunk of f64 samples
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.valueBytes) + (c.timeColumn ? " with time, bad " : ", bad ") +
                     std::to_string(c.badAt));
        recording::BinaryShape shape;
        shape.values = 6;
        shape.timeColumn = c.timeColumn;
        shape.valueBytes = c.valueBytes;
        const std::size_t per = 6 + (c.timeColumn ? 1 : 0);
        std::vector<double> values(samples * per);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<double>(i % 977) / 8.0; // exact in f32 too
        }
        if (c.badAt != 0) {
            values[c.badAt * per + c.badValue - 1] = std::numeric_limits<double>::quiet_NaN();
        }
        std::string bytes;
        if (c.valueBytes == 8) {
            bytes = binary(values);
        } else {
            bytes = binary(std::vector<float>(values.begin(), values.end()));
        }
        Folder folder;
        InputStream in(folder.write("in.bin", bytes));
        veltrox_cli::BinarySource source(in, shape);
        EXPECT_EQ(source.channels(), 6u);
        EXPECT_EQ(source.hasTimeColumn(), c.timeColumn);
        Chunk chunk;
        std::size_t sample = 0;
        while (source.read(chunk)) {
            source.parse(chunk);
            for (std::size_t r = 0; r < chunk.samples; ++r, ++sample) {
                const double* v = &values[sample * per];
                if (c.timeColumn) {
                    ASSERT_EQ(chunk.timeValues[r], v[0]);
                    ++v;
                }
                for (std::size_t k = 0; k < 6; ++k) {
                    ASSERT_EQ(chunk.values[r * 6 + k], v[k]);
                }
            }
            if (chunk.problem) {
                EXPECT_EQ(sample, c.badAt);
                EXPECT_EQ(chunk.problem->what,
                          "value " + std::to_string(c.badValue) + " is not a finite number");
                break;
            }
        }
        EXPECT_EQ(sample, c.badAt != 0 ? c.badAt : samples);
    }
}

TEST(ConvertSources, BinarySourceRefusesAFileOfCutSamples) {
    Folder folder;
    recording::BinaryShape shape;
    shape.values = 6;
    InputStream in(folder.write("cut.f64", std::string(48 * 3 + 8, '\0')));
    try {
        veltrox_cli::BinarySource source(in, shape);
        ADD_FAILURE() << "accepted";
    } catch (const CommandError& e) {
        EXPECT_NE(std::string(e.what()).find("152 bytes: not a whole number of samples of 48"),
                  std::string::npos)
            << e.what();
    }
}

// An HDF5 dataset's rows, every value as written, in chunks that cover it;
// read again from a mark; a dataset with no room for voltages refused.
TEST(ConvertSources, Hdf5SourceReadsEveryRow) {
    Folder folder;
    const std::string path = folder.path("in.h5");
    const std::size_t rows = 30000; // several chunks
    std::vector<double> ft(rows * 6);
    std::vector<double> times(rows);
    for (std::size_t i = 0; i < ft.size(); ++i) {
        ft[i] = std::sin(static_cast<double>(i));
    }
    for (std::size_t r = 0; r < rows; ++r) {
        times[r] = static_cast<double>(r) / 1000.0;
    }
    {
        hdf5file::WriterLayout layout;
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
            layout.columns.push_back({name, "V"});
        }
        layout.time = true;
        hdf5file::Writer writer(path, layout);
        writer.Append(ft, times, {});
        writer.Close();
    }
    veltrox_cli::Hdf5Source source(path, "/ft", false, 1000);
    EXPECT_EQ(source.channels(), 6u);
    Chunk chunk;
    std::vector<double> back;
    std::size_t chunks = 0;
    std::size_t perChunk = 0;
    std::uint64_t progress = 0;
    while (source.read(chunk)) {
        if (chunks++ == 1) {
            source.mark();
        }
        source.parse(chunk);
        ASSERT_FALSE(chunk.problem);
        if (chunks == 1) {
            perChunk = chunk.samples;
        }
        back.insert(back.end(), chunk.values.begin(), chunk.values.end());
        EXPECT_GT(chunk.readUpTo, progress);
        progress = chunk.readUpTo;
    }
    EXPECT_GT(chunks, 2u);
    EXPECT_EQ(progress, 1000u);
    EXPECT_EQ(back, ft);
    source.rewind();
    ASSERT_TRUE(source.read(chunk));
    source.parse(chunk);
    // The third chunk again: the mark came after two.
    EXPECT_EQ(chunk.values.front(), back[2 * perChunk * 6]);

    struct Refusal {
        std::string dataset;
        bool timeColumn;
        std::string message;
    };
    const Refusal refusals[] = {
        {"/time", true, "dataset /time: 1 columns, no room for voltages"},
        {"/nothing", false, "(--dataset /nothing)"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.dataset);
        try {
            veltrox_cli::Hdf5Source refused(path, r.dataset, r.timeColumn, 0);
            ADD_FAILURE() << "accepted";
        } catch (const CommandError& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

// A pipe gets 1 MiB of room, or as much as the system lets an unprivileged
// process give it; anything else is left alone.
TEST(ConvertSources, PipesAreWidened) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::size_t limit = veltrox_cli::kPipeRoom;
    if (std::FILE* f = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        unsigned long most = 0;
        if (std::fscanf(f, "%lu", &most) == 1 && most < limit && ::geteuid() != 0) {
            limit = most;
        }
        std::fclose(f);
    }
    EXPECT_GE(veltrox_cli::widenPipe(fds[0]), limit);
    EXPECT_GE(static_cast<std::size_t>(::fcntl(fds[1], F_GETPIPE_SZ)), limit);
    ::close(fds[0]);
    ::close(fds[1]);
    Folder folder;
    const int file = ::open(folder.write("plain", "x").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(veltrox_cli::widenPipe(file), 0u);
    ::close(file);
}

} // namespace
