// The HDF5 file component: what the writer writes reads back exactly, in
// chunks or whole, with its attributes; failures name the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <hdf5file/error.hpp>
#include <hdf5file/layout.hpp>
#include <hdf5file/reader.hpp>
#include <hdf5file/writer.hpp>

namespace {

// Each test works in a folder of its own, made before it and removed with everything in it
// afterwards. path() only builds a name in that folder and creates nothing.
class Hdf5FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps simultaneous runs apart, and the test name keeps apart the tests of
        // one process.
        folder_ = std::filesystem::temp_directory_path() /
                  ("hdf5file-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // The order of the columns here is the order of the six values in each row handed to Append,
    // and the one the attributes are expected to list.
    static hdf5file::WriterLayout SixAxes(bool time, bool saturated) {
        hdf5file::WriterLayout layout;
        for (const char* name : {"Fx", "Fy", "Fz"}) {
            layout.columns.push_back({name, "N"});
        }
        for (const char* name : {"Tx", "Ty", "Tz"}) {
            layout.columns.push_back({name, "Nm"});
        }
        layout.time = time;
        layout.saturated = saturated;
        return layout;
    }

    std::filesystem::path folder_;
};

// Rows whose values tell their row and column, with a few that no decimal
// text would keep exactly.
std::vector<double> Rows(std::size_t rows, std::size_t first = 0) {
    // The values go row by row, six to a row, and each depends only on its row and column, so a
    // part of a recording can be computed again alone: Rows(3, 12345) equals rows 12345 to 12347
    // of Rows(20000).
    std::vector<double> values;
    for (std::size_t r = first; r < first + rows; ++r) {
        for (std::size_t c = 0; c < 6; ++c) {
            // Row 2, column 3 is 2 + 3/7, so a shifted row or swapped column shows. The tiny term
            // makes the very first value about -1e-300 instead of zero.
            values.push_back(static_cast<double>(r) + static_cast<double>(c) / 7.0 -
                             (r % 3 == 0 ? std::nextafter(1e-300, 1.0) : 0.0));
        }
    }
    return values;
}

TEST_F(Hdf5FileTest, RowsWrittenInPiecesReadBackBitForBitWithTheirAttributes) {
    auto layout = SixAxes(true, true);
    layout.root.texts = {{"serial", "FT01234"}, {"setup_script", "a\nscript with ünïcode"}};
    layout.root.lists = {{"transforms", {"Dz 25 mm", "Rz 30 degrees"}}};
    layout.root.numbers = {{"bias", {0.1, -0.2, 0.3}}};
    const std::size_t total = 20000; // more than two chunks
    const auto values = Rows(total);
    std::vector<double> times(total);
    std::vector<std::uint8_t> flags(total);
    for (std::size_t i = 0; i < total; ++i) {
        times[i] = static_cast<double>(i) / 1000.0;
        // Rows 0, 97, 194 and so on are flagged.
        flags[i] = i % 97 == 0 ? 1 : 0;
    }
    {
        hdf5file::Writer writer(path("out.h5"), layout);
        // Uneven pieces, one of them empty, one larger than a chunk.
        std::size_t done = 0;
        // The first four pieces make 1 + 0 + 9000 + 777 = 9778 rows. The last asks for 20000 and
        // is cut by min to the 10222 that remain.
        for (std::size_t piece :
             {std::size_t{1}, std::size_t{0}, std::size_t{9000}, std::size_t{777}, total}) {
            const std::size_t take = std::min(piece, total - done);
            // Offsets and lengths count values, so the forces advance by six for each row while
            // times and flags advance by one.
            writer.Append({values.data() + done * 6, take * 6}, {times.data() + done, take},
                          {flags.data() + done, take});
            done += take;
        }
        EXPECT_EQ(writer.Rows(), total);
        writer.Close();
    }

    const hdf5file::Reader reader(path("out.h5"));
    const auto shape = reader.DatasetShape(hdf5file::kForcesDataset);
    ASSERT_EQ(shape.rows, total);
    ASSERT_EQ(shape.columns, 6u);
    std::vector<double> back(total * 6);
    reader.ReadRows(hdf5file::kForcesDataset, 0, total, back);
    // Comparing bytes is stricter than ==, which would take -0.0 for 0.0.
    EXPECT_EQ(0, std::memcmp(back.data(), values.data(), back.size() * sizeof(double)));
    std::vector<double> middle(3 * 6);
    // A read that starts inside the recording must find the same rows as the whole read.
    reader.ReadRows(hdf5file::kForcesDataset, 12345, 3, middle);
    EXPECT_EQ(middle, Rows(3, 12345));
    std::vector<double> timesBack(total);
    reader.ReadRows(hdf5file::kTimeDataset, 0, total, timesBack);
    EXPECT_EQ(timesBack, times);
    EXPECT_EQ(reader.ReadFlags(hdf5file::kSaturatedDataset), flags);

    EXPECT_EQ(reader.StringsAttribute(hdf5file::kForcesDataset, hdf5file::kColumnsAttribute),
              (std::vector<std::string>{"Fx", "Fy", "Fz", "Tx", "Ty", "Tz"}));
    EXPECT_EQ(reader.StringsAttribute(hdf5file::kForcesDataset, hdf5file::kUnitsAttribute),
              (std::vector<std::string>{"N", "N", "N", "Nm", "Nm", "Nm"}));
    // The layout built above names no unit for the time, yet the file must state one.
    EXPECT_EQ(reader.TextAttribute(hdf5file::kTimeDataset, hdf5file::kUnitsAttribute), "s");
    EXPECT_EQ(reader.TextAttribute("/", "serial"), "FT01234");
    EXPECT_EQ(reader.TextAttribute("/", "setup_script"), "a\nscript with ünïcode");
    EXPECT_EQ(reader.StringsAttribute("/", "transforms"),
              (std::vector<std::string>{"Dz 25 mm", "Rz 30 degrees"}));
    // An absent attribute is an empty optional, not an error, unlike the shape of an absent
    // dataset, which throws.
    EXPECT_EQ(reader.StringsAttribute("/", "absent"), std::nullopt);
    EXPECT_TRUE(reader.HasDataset(hdf5file::kTimeDataset));
    EXPECT_FALSE(reader.HasDataset("/voltages"));
}

TEST_F(Hdf5FileTest, OptionalDatasetsAreLeftOutAndAnEmptyRecordingHasNoRows) {
    {
        // Nothing is appended before Close, so the forces dataset must exist even without a row.
        hdf5file::Writer writer(path("empty.h5"), SixAxes(false, false));
        writer.Close();
    }
    const hdf5file::Reader reader(path("empty.h5"));
    EXPECT_EQ(reader.DatasetShape(hdf5file::kForcesDataset).rows, 0u);
    EXPECT_FALSE(reader.HasDataset(hdf5file::kTimeDataset));
    EXPECT_FALSE(reader.HasDataset(hdf5file::kSaturatedDataset));
}

TEST_F(Hdf5FileTest, FailuresNameTheFileAndWhatIsWrong) {
    // Gives the text of the error an action throws, or "no error" if it returns. Another type of
    // exception isn't caught here and fails the test.
    const auto message = [](auto&& action) {
        try {
            action();
        } catch (const hdf5file::Error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    const std::string missing = path("no/such/folder/out.h5");
    // rfind from position 0 can match only at the start, so this checks the beginning of the
    // message and leaves open what follows it.
    EXPECT_EQ(message([&] {
                  hdf5file::Writer(missing, SixAxes(false, false));
              }).rfind(missing + ": cannot create the HDF5 file", 0),
              0u);

    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the reader opens it.
    std::ofstream(path("text.csv")) << "Fx,Fy\n1,2\n";
    EXPECT_EQ(message([&] { hdf5file::Reader reader(path("text.csv")); }),
              path("text.csv") + ": not an HDF5 file");

    {
        hdf5file::Writer writer(path("ok.h5"), SixAxes(false, false));
        writer.Close();
    }
    const hdf5file::Reader reader(path("ok.h5"));
    EXPECT_EQ(message([&] { reader.DatasetShape("/voltages"); }),
              path("ok.h5") + ": no dataset /voltages");
    // There is room for the one row asked for, so the refusal is about the rows: the file has
    // none, and even row 0 lies outside.
    std::vector<double> out(6);
    EXPECT_EQ(message([&] { reader.ReadRows(hdf5file::kForcesDataset, 0, 1, out); }),
              path("ok.h5") + ": rows outside the dataset /ft");
    EXPECT_EQ(message([&] {
                  // The layout has times, but the row comes with six forces and no time.
                  hdf5file::Writer writer(path("shape.h5"), SixAxes(true, false));
                  const std::vector<double> row(6, 1.0);
                  writer.Append(row, {}, {});
              }),
              path("shape.h5") + ": rows of the wrong shape");
}

} // namespace
