// What the reading thread does to each sample: voltages converted with the
// calibration, tares from the first samples and at any moment, and forces
// tared by their mean.  Voltages are checked against `veltrox convert` on the
// same samples.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "force_conversion.hpp"
#include "sample_processor.hpp"
#include "tare_control.hpp"

namespace {

using namespace pendraview;

const std::string kCalibration = EXAMPLES_DIR "/calibrations/ft-sensor-6axis.xml";
const std::string kRecording = EXAMPLES_DIR "/recordings/ft-sensor-6axis-recording.csv";

// The rows of a CSV text after its header, as numbers.
std::vector<std::vector<double>> Rows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) {
            row.push_back(std::strtod(field.c_str(), nullptr));
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Convert(const QString& input, const QStringList& options) {
    QProcess veltrox;
    veltrox.start(VELTROX_PATH,
                  QStringList{"convert", QString::fromStdString(kCalibration), input} + options);
    veltrox.waitForFinished(30000);
    EXPECT_EQ(veltrox.exitCode(), 0) << veltrox.readAllStandardError().toStdString();
    return veltrox.readAllStandardOutput().toStdString();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tare asked for while the voltages come biases the conversion with the
// mean of the next samples: the samples after them are what `veltrox
// convert --bias-rows` gives for a recording that starts with them.
TEST(SampleProcessor, ATareOfVoltagesAtAnyMomentIsTheCommandsTareFromThere) {
    const auto volts = Rows(ReadFile(kRecording));
    ASSERT_EQ(volts.size(), 2000u);
    const struct { std::size_t at, samples; } cases[] = {{0, 1}, {500, 100}, {1234, 7}, {1990, 10}};
    for (const auto& c : cases) {
        ForceConversion conversion(ConversionSetup{kCalibration, {}, {}});
        TareControl control;
        SampleProcessor processor(&conversion, 0, 1000.0, &control);
        std::vector<Sample> shown;
        for (std::size_t i = 0; i < volts.size(); ++i) {
            if (i == c.at) {
                control.RequestTare(c.samples);
            }
            Sample sample;
            sample.line = i + 2;
            ASSERT_TRUE(processor.Take(sample, volts[i], shown).empty());
        }
        ASSERT_EQ(shown.size(), volts.size());
        const TareStatus status = control.Status();
        EXPECT_EQ(status.state, TareStatus::State::InForce);
        EXPECT_EQ(status.samples, c.samples);
        EXPECT_DOUBLE_EQ(status.since, static_cast<double>(c.at + c.samples - 1) / 1000.0);

        // The recording from the tare's first sample on.
        QTemporaryDir dir;
        const QString tail = dir.filePath("tail.csv");
        {
            std::ofstream out(tail.toStdString());
            out << "g0,g1,g2,g3,g4,g5,thermistor\n";
            std::istringstream in(ReadFile(kRecording));
            std::string line;
            std::getline(in, line);
            for (std::size_t i = 0; std::getline(in, line); ++i) {
                if (i >= c.at) {
                    out << line << '\n';
                }
            }
        }
        const auto expected = Rows(Convert(tail, {"--bias-rows", QString::number(c.samples)}));
        ASSERT_EQ(expected.size(), volts.size() - c.at);
        std::size_t differing = 0;
        for (std::size_t i = c.at + c.samples; i < volts.size(); ++i) {
            const auto& want = expected[i - c.at];
            for (std::size_t k = 0; k < 6; ++k) {
                differing += shown[i].values[k] != want[k] ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0u) << "tare at " << c.at;

        // Untared: the samples after it as the command converts them untared.
        control.RequestUntare();
        Sample sample;
        std::vector<Sample> after;
        processor.Take(sample, volts.back(), after);
        const auto untared = Rows(Convert(QString::fromStdString(kRecording), {}));
        ASSERT_EQ(after.size(), 1u);
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(after[0].values[k], untared.back()[k]);
        }
        EXPECT_EQ(control.Status().state, TareStatus::State::None);
    }
}

// A tare still short of its samples when the input ends (or asked for just
// as it ends) is given up with a message: the tare in force before it stays,
// and nothing says "taring" for ever.
TEST(SampleProcessor, ATareTheInputEndsBeforeIsGivenUpAndTheEarlierOneStays) {
    const struct {
        std::size_t earlier; // samples of a tare made first; 0: none
        std::size_t asked, given;
        const char* message;
    } cases[] = {
        {0, 10, 3, "the input ended after 3 of the 10 samples the tare asks for; no tare is made"},
        {2, 10, 4,
         "the input ended after 4 of the 10 samples the tare asks for; the earlier tare "
         "holds"},
        {0, 5, 0, "the input ended after 0 of the 5 samples the tare asks for; no tare is made"},
        {3, 1, 0,
         "the input ended after 0 of the 1 samples the tare asks for; the earlier tare "
         "holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TareControl control;
        SampleProcessor processor(nullptr, 0, 0.0, &control);
        std::vector<Sample> shown;
        const std::array<double, 6> load{4, 2, 0, -2, 1, 8};
        if (c.earlier > 0) {
            control.RequestTare(c.earlier);
            for (std::size_t i = 0; i < c.earlier; ++i) {
                processor.Take({}, load, shown);
            }
            ASSERT_EQ(control.Status().state, TareStatus::State::InForce);
        }
        control.RequestTare(c.asked);
        const std::array<double, 6> more{5, 2, 0, -2, 1, 8};
        for (std::size_t i = 0; i < c.given; ++i) {
            processor.Take({}, more, shown);
        }
        EXPECT_EQ(shown.size(), c.earlier + c.given); // all shown, none held
        EXPECT_EQ(processor.Finish(), c.message);
        const TareStatus status = control.Status();
        if (c.earlier > 0) {
            EXPECT_EQ(status.state, TareStatus::State::InForce);
            EXPECT_EQ(status.samples, c.earlier);
            EXPECT_EQ(status.bias, std::vector<double>(load.begin(), load.end()));
        } else {
            EXPECT_EQ(status.state, TareStatus::State::None);
            EXPECT_TRUE(status.bias.empty());
        }
        EXPECT_EQ(processor.Finish(), ""); // said once
    }
}

// A tare whose mean is beyond the largest double (samples near it summed)
// is not made: the tare before it stays, and the sample that completed it is
// shown as it is.
TEST(SampleProcessor, ATareWhoseMeanIsNotFiniteIsNotMade) {
    TareControl control;
    SampleProcessor processor(nullptr, 0, 0.0, &control);
    std::vector<Sample> shown;
    const std::array<double, 6> small{1, 1, 1, 1, 1, 1}, huge{1.7e308, 0, 0, 0, 0, 0};
    control.RequestTare(1);
    ASSERT_TRUE(processor.Take({}, small, shown).empty());
    control.RequestTare(2);
    Sample first, second;
    first.line = 7;
    second.line = 8;
    EXPECT_TRUE(processor.Take(first, huge, shown).empty());
    const auto refused = processor.Take(second, huge, shown);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].line, 8u);
    EXPECT_FALSE(refused[0].dropped);
    EXPECT_EQ(refused[0].note, "the mean of the 2 samples of the tare is not a finite number; the "
                               "earlier tare holds");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].values[0], 1.7e308 - 1);
    const TareStatus status = control.Status();
    EXPECT_EQ(status.state, TareStatus::State::InForce);
    EXPECT_EQ(status.samples, 1u);
    EXPECT_EQ(status.bias, std::vector<double>(small.begin(), small.end()));
}

// Forces in: a tare subtracts the mean of the samples as they came; the
// first samples held for --bias-rows are shown once it is made, and an
// input that ends before says so and shows none.
TEST(SampleProcessor, ForcesAreTaredByTheirMean) {
    TareControl control;
    SampleProcessor processor(nullptr, 2, 0.0, &control);
    std::vector<Sample> shown;
    const std::array<double, 6> first{1, 2, 3, 4, 5, 6}, second{3, 2, 1, 0, -1, 0.5};
    EXPECT_TRUE(processor.Take({}, first, shown).empty());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(processor.Take({}, second, shown).empty());
    ASSERT_EQ(shown.size(), 2u);
    const std::array<double, 6> mean{2, 2, 2, 2, 2, 3.25};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(shown[0].values[k], first[k] - mean[k]);
        EXPECT_EQ(shown[1].values[k], second[k] - mean[k]);
    }
    EXPECT_EQ(control.Status().state, TareStatus::State::InForce);
    EXPECT_EQ(control.Status().since, 1.0); // the second sample, counted from 0
    EXPECT_EQ(processor.Finish(), "");

    SampleProcessor short_(nullptr, 5, 0.0, &control);
    shown.clear();
    short_.Take({}, first, shown);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(short_.Finish(), "1 samples, fewer than the 5 that --bias-rows asks for; none shown");
}

} // namespace
