// Where veltrox convert's results go, each sink alone: CSV text (its header,
// every time kind, the shortest numbers or the digits asked for, the
// saturation column), raw f64 values, and an HDF5 file read back through
// the HDF5 library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chunk.hpp"
#include "command_error.hpp"
#include "convert_parts_fixture.hpp"
#include "csv_sink.hpp"
#include "f64_sink.hpp"
#include "hdf5_sink.hpp"
#include "output_sink.hpp"
#include <hdf5file/reader.hpp>

namespace {

using convert_parts::Folder;
using veltrox_cli::Chunk;
using veltrox_cli::OutputSink;
using veltrox_cli::ResultColumns;
using Times = ResultColumns::Times;

// A chunk of rows samples of two axes, with every kind of time.
Chunk chunkOf(std::size_t rows) {
    Chunk c;
    c.samples = rows;
    for (std::size_t r = 0; r < rows; ++r) {
        // Thirds have no finite binary or decimal form, so these values need 16 or 17 digits to
        // read back exactly. Doubling per row spreads the magnitudes: row 0 holds 1/3, row 39
        // about 1.8e11.
        c.results.push_back(std::ldexp(1.0, static_cast<int>(r)) / 3.0);
        // The 1e-300 survives only in row 0, where the product is zero; in later rows it is far
        // below the last bit of -0.1 * r and vanishes in rounding. One value thus has a
        // three-digit exponent while the others stay ordinary negatives.
        c.results.push_back(-0.1 * static_cast<double>(r) + 1e-300);
        c.timeValues.push_back(static_cast<double>(r) * 0.001);
        c.seconds.push_back(static_cast<double>(r) / 3.0);
        c.flags.push_back(r % 2 == 1 ? 1 : 0);
    }
    // The spellings differ in ways a number would lose: trailing zeros, an exponent, blanks around
    // the digit. A sink that copies the text passes; one that parses and reprints it does not.
    // They repeat every four rows, so row 2 holds the padded one.
    static const std::vector<std::string> texts = {"0.000", "1e-3", "  2 ", "3"};
    for (std::size_t r = 0; r < rows; ++r) {
        c.rows.times.push_back(texts[r % texts.size()]);
    }
    return c;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // Text ending in a newline gives no empty last entry: "a\nb\n" becomes "a" and "b".
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = line.find(',', at);
        // Without a further comma the length is npos - at, which substr cuts to the rest of the
        // line. A trailing comma therefore yields an empty last field: "1,2," gives three. Quotes
        // have no special meaning here.
        out.push_back(line.substr(at, comma - at));
        if (comma == std::string::npos) {
            return out;
        }
        at = comma + 1;
    }
}

// Each case: the columns, the digits asked for, and the header; every line
// holds the time as its kind says, each result reads back as the double
// it is (or, with digits, as printf's %.*g writes it) and the flag.
TEST(ConvertSinks, CsvSinkWritesEveryColumnKind) {
    struct Case {
        Times times;
        bool saturation;
        // 0 asks for the shortest text that reads back as the same double; other values are the
        // digits for %.*g.
        int precision;
        std::string header;
    };
    // Low precisions are paired with numeric times on purpose: the times are compared exactly
    // below, so the digits asked for may shorten the results but not the time column.
    const Case cases[] = {
        {Times::None, false, 0, "Fx [N],Tz [Nm]"},
        {Times::Texts, true, 0, "t [ms],Fx [N],Tz [Nm],saturated"},
        {Times::Values, false, 6, "t [ms],Fx [N],Tz [Nm]"},
        {Times::Seconds, true, 17, "t [ms],Fx [N],Tz [Nm],saturated"},
        {Times::Seconds, false, 1, "t [ms],Fx [N],Tz [Nm]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.header + ", precision " + std::to_string(k.precision));
        Folder folder;
        const std::string path = folder.path("out.csv");
        Chunk c = chunkOf(40);
        {
            // The inner block ends the lives of the sink and the output before the file is read
            // back. finish() comes before commit(), so that whatever the sink still has to write
            // is part of what is committed.
            OutputSink out(path);
            ResultColumns columns;
            columns.times = k.times;
            columns.axes = 2;
            columns.saturation = k.saturation;
            veltrox_cli::CsvSink sink(out, columns, "t [ms]", {"Fx [N]", "Tz [Nm]"}, k.precision);
            sink.begin();
            sink.format(c);
            sink.write(c);
            sink.finish();
            out.commit();
        }
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::vector<std::string> lines = splitLines(text);
        // One header and 40 rows. This has to stop the test on a mismatch, because the loop below
        // indexes lines[r + 1].
        ASSERT_EQ(lines.size(), 41u);
        EXPECT_EQ(lines[0], k.header);
        for (std::size_t r = 0; r < 40; ++r) {
            const std::vector<std::string> f = fields(lines[r + 1]);
            // Walks the fields from left to right; a column that is switched off takes no step, so
            // the results follow directly.
            std::size_t at = 0;
            switch (k.times) {
            case Times::None:
                break;
            case Times::Texts:
                EXPECT_EQ(f[at++], c.rows.times[r]);
                break;
            case Times::Values:
                EXPECT_EQ(std::strtod(f[at++].c_str(), nullptr), c.timeValues[r]);
                break;
            case Times::Seconds:
                // Seconds are r / 3, so in the case with precision 1 a time rounded to 0.3 in row
                // 1 would fail here.
                EXPECT_EQ(std::strtod(f[at++].c_str(), nullptr), c.seconds[r]);
                break;
            }
            for (std::size_t a = 0; a < 2; ++a) {
                const double v = c.results[r * 2 + a];
                if (k.precision == 0) {
                    EXPECT_EQ(std::strtod(f[at].c_str(), nullptr), v) << f[at];
                    // 24 characters is the longest a double needs in scientific form: sign, 17
                    // digits, point and an exponent such as e-308. Writing 1e-300 out in fixed
                    // notation would take some 300.
                    EXPECT_LE(f[at].size(), 24u);
                } else {
                    char expected[64];
                    // Rounded digits no longer read back as the same double, so the texts are
                    // compared. With precision 6, 2/3 in row 1 must be "0.666667".
                    std::snprintf(expected, sizeof expected, "%.*g", k.precision, v);
                    EXPECT_EQ(f[at], expected);
                }
                ++at;
            }
            if (k.saturation) {
                EXPECT_EQ(f[at++], r % 2 == 1 ? "1" : "0");
            }
            // Catches surplus columns, such as a flag written when saturation is off.
            EXPECT_EQ(at, f.size());
        }
    }
}

// f64 output: every value's bits, the flag as 1.0 or 0.0; a time text that
// is no number refused.
TEST(ConvertSinks, F64SinkWritesTheBitsOfEveryValue) {
    for (const Times times : {Times::None, Times::Texts, Times::Values, Times::Seconds}) {
        SCOPED_TRACE(static_cast<int>(times));
        Folder folder;
        OutputSink out(folder.path("out.f64"));
        ResultColumns columns;
        columns.times = times;
        columns.axes = 2;
        columns.saturation = true;
        veltrox_cli::F64Sink sink(out, columns);
        // Four rows use each time text once. Only format() is exercised: it leaves the bytes in
        // c.out, where they are examined without going through a file.
        Chunk c = chunkOf(4);
        c.rows.times[2] = "2"; // "  2 " is no number
        sink.format(c);
        // Two axes and the flag, plus one value when there is a time: 3 or 4 doubles a row, so 96
        // or 128 bytes in all.
        const std::size_t per = 3 + (times != Times::None ? 1 : 0);
        // Must hold before the memcpy, which copies c.out.size() bytes into a vector sized from
        // per.
        ASSERT_EQ(c.out.size(), 4 * per * sizeof(double));
        std::vector<double> values(4 * per);
        std::memcpy(values.data(), c.out.data(), c.out.size());
        const double textTimes[] = {0.0, 0.001, 2.0, 3.0};
        for (std::size_t r = 0; r < 4; ++r) {
            // v moves past the time if there is one, so that v[0] to v[2] are the two axes and the
            // flag for each kind.
            const double* v = &values[r * per];
            if (times == Times::Texts) {
                EXPECT_EQ(*v++, textTimes[r]);
            } else if (times == Times::Values) {
                EXPECT_EQ(*v++, c.timeValues[r]);
            } else if (times == Times::Seconds) {
                EXPECT_EQ(*v++, c.seconds[r]);
            }
            EXPECT_EQ(v[0], c.results[r * 2]);
            EXPECT_EQ(v[1], c.results[r * 2 + 1]);
            EXPECT_EQ(v[2], r % 2 == 1 ? 1.0 : 0.0);
        }
        if (times == Times::Texts) {
            // A parser that stops at the first odd character would take this as 12; the whole text
            // has to be a number.
            c.rows.times[2] = "12:00";
            try {
                sink.format(c);
                ADD_FAILURE() << "accepted";
            } catch (const veltrox_cli::CommandError& e) {
                EXPECT_STREQ(e.what(), "the time column holds \"12:00\", which f64 output cannot "
                                       "hold");
            }
        }
    }
}

// HDF5: the file is made with the first samples written (a chunk of none,
// a first sample held back, makes nothing yet), or at the end for none, and
// holds every row of the chunks written, in order.
TEST(ConvertSinks, Hdf5SinkWritesEveryChunkInOrder) {
    for (const std::size_t chunks : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(chunks);
        Folder folder;
        const std::string path = folder.path("out.h5");
        // Counts the calls of the layout callback, which shows when the file is made.
        int layouts = 0;
        std::vector<double> results, seconds;
        std::vector<std::uint8_t> flags;
        {
            OutputSink out(path, veltrox_cli::OutputAccess::ByPath);
            ResultColumns columns;
            columns.times = Times::Seconds;
            columns.axes = 2;
            columns.saturation = true;
            veltrox_cli::Hdf5Sink sink(out, path, columns, [&] {
                ++layouts;
                hdf5file::WriterLayout layout;
                layout.columns = {{"Fx", "N"}, {"Tz", "Nm"}};
                layout.time = true;
                layout.saturated = true;
                layout.root.texts.emplace_back("filter", "made with the first rows");
                return layout;
            });
            Chunk none = chunkOf(0);
            sink.write(none);
            EXPECT_EQ(layouts, 0);
            for (std::size_t k = 0; k < chunks; ++k) {
                // Chunks of 100, 101 and 102 rows, 303 together, so that an offset computed from a
                // fixed chunk size would misplace rows.
                Chunk c = chunkOf(100 + k);
                for (double& v : c.results) {
                    // Makes the chunks tell apart: the first result is 1/3, 4/3, then 7/3, so
                    // swapped or repeated chunks show up in the comparison.
                    v += static_cast<double>(k);
                }
                sink.format(c);
                sink.write(c);
                results.insert(results.end(), c.results.begin(), c.results.end());
                seconds.insert(seconds.end(), c.seconds.begin(), c.seconds.end());
                flags.insert(flags.end(), c.flags.begin(), c.flags.end());
            }
            sink.finish();
            out.commit();
        }
        // Holds for both runs: with three chunks the first filled one asks for the layout and the
        // later ones reuse the file; with none, finish() asks for it.
        EXPECT_EQ(layouts, 1);
        hdf5file::Reader reader(path);
        const hdf5file::Reader::Shape shape = reader.DatasetShape("/ft");
        // Results are stored row by row with two axes, so 606 values make 303 rows. Without chunks
        // the dataset still exists, with 0 rows and 2 columns.
        EXPECT_EQ(shape.rows, results.size() / 2);
        EXPECT_EQ(shape.columns, 2u);
        EXPECT_EQ(reader.TextAttribute("/", "filter"), "made with the first rows");
        if (chunks == 0) {
            continue;
        }
        // The buffers get their full size first, since ReadRows fills them in place.
        std::vector<double> ft(results.size()), time(seconds.size());
        reader.ReadRows("/ft", 0, shape.rows, ft);
        reader.ReadRows("/time", 0, shape.rows, time);
        EXPECT_EQ(ft, results);
        EXPECT_EQ(time, seconds);
        EXPECT_EQ(reader.ReadFlags("/saturated"), flags);
    }
}

// HDF5 output is written by the library by path: standard output, a FIFO
// and a device are refused before anything is read.
TEST(ConvertSinks, Hdf5OutputNeedsARegularFile) {
    Folder folder;
    // Nobody reads this FIFO, so an ordinary blocking open for writing would hang; the refusal has
    // to come before one.
    const std::string fifo = folder.path("fifo");
    ::mkfifo(fifo.c_str(), 0600);
    for (const std::string& path :
         {std::string(), std::string("-"), fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        try {
            // The constructor itself must throw: no sink is built and no layout is asked for.
            OutputSink out(path, veltrox_cli::OutputAccess::ByPath);
            ADD_FAILURE() << "accepted";
        } catch (const veltrox_cli::CommandError& e) {
            EXPECT_NE(std::string(e.what()).find("HDF5 output needs -o with a regular file"),
                      std::string::npos)
                << e.what();
        }
    }
}

} // namespace
