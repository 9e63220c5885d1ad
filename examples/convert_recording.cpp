// veltrox-convert-example: converts a recording of gauge voltages into forces
// and torques with a calibration file, the way a host application does.
//
//     veltrox-convert-example CALIBRATION.xml RECORDING.csv [--bias-samples N] [--rows N]
//
// The recording is a CSV file: a header line, then one sample per line, the
// gauge voltages first and, when the sensor has one, the thermistor reading
// last (as examples/recordings/make_recording.py writes it).  The program
//   1. creates an FTSensor and loads the calibration file;
//   2. takes the sensor's first calibration and asks for N and Nm;
//   3. biases it with the mean of the first samples (the sensor unloaded);
//   4. converts every sample in one batch call;
//   5. prints the first rows and, per axis, the minimum, maximum and mean.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <automation/error.hpp>
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>

namespace {

struct Options {
    std::string calibration;
    std::string recording;
    std::size_t biasSamples = 50;
    std::size_t rows = 10;
};

[[noreturn]] void usage(const char* program) {
    std::cerr << "usage: " << program
              << " CALIBRATION.xml RECORDING.csv [--bias-samples N] [--rows N]\n";
    std::exit(2);
}

std::size_t count(const char* program, const char* text) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') {
        usage(program);
    }
    return static_cast<std::size_t>(n);
}

Options parse(int argc, char** argv) {
    Options o;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--bias-samples" || arg == "--rows") && i + 1 < argc) {
            (arg == "--rows" ? o.rows : o.biasSamples) = count(argv[0], argv[++i]);
        } else if (!arg.empty() && arg[0] == '-') {
            usage(argv[0]);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        usage(argv[0]);
    }
    o.calibration = positional[0];
    o.recording = positional[1];
    return o;
}

// The samples of a recording, row by row, and the number of values per row.
struct Recording {
    std::vector<double> values;
    std::size_t channels = 0;
    std::size_t samples() const { return channels == 0 ? 0 : values.size() / channels; }
};

Recording read(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    Recording r;
    std::string line;
    std::getline(in, line); // header
    r.channels = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
    std::size_t lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        std::istringstream fields(line);
        std::string field;
        std::size_t n = 0;
        while (std::getline(fields, field, ',')) {
            char* end = nullptr;
            const double v = std::strtod(field.c_str(), &end);
            if (end == field.c_str()) {
                throw std::runtime_error(path + ":" + std::to_string(lineNumber) +
                                         ": not a number");
            }
            r.values.push_back(v);
            ++n;
        }
        if (n != r.channels) {
            throw std::runtime_error(path + ":" + std::to_string(lineNumber) + ": " +
                                     std::to_string(n) + " values, the header has " +
                                     std::to_string(r.channels));
        }
    }
    return r;
}

// The mean of the first n samples, as a host array for Bias.
automation::Variant meanOfFirst(const Recording& r, std::size_t n) {
    n = std::min(n, r.samples());
    automation::SafeArray a =
        automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(r.channels));
    double* mean = a.dataAs<double>();
    for (std::size_t c = 0; c < r.channels; ++c) {
        double sum = 0.0;
        for (std::size_t s = 0; s < n; ++s) {
            sum += r.values[s * r.channels + c];
        }
        mean[c] = n == 0 ? 0.0 : sum / static_cast<double>(n);
    }
    return automation::Variant::fromArray(std::move(a));
}

int run(const Options& o) {
    auto sensor = automation::make<veltrox::FTSensor>();
    sensor->LetCalFilePath(o.calibration);
    auto calibration = sensor->Calibrations()->Item(std::int32_t{1});
    calibration->LetForceUnits("N");
    calibration->LetTorqueUnits("Nm");

    const Recording recording = read(o.recording);
    const std::size_t axes = static_cast<std::size_t>(calibration->NumAxes());
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= axes; ++i) {
        names.push_back(
            calibration->AxisName(automation::Variant::fromInt32(static_cast<std::int32_t>(i))));
    }

    std::printf("sensor %s, calibration %s: %zu axes; recording %s: %zu samples of %zu values\n",
                sensor->Serial().c_str(), calibration->PartNumber().c_str(), axes,
                o.recording.c_str(), recording.samples(), recording.channels);

    const std::size_t biasSamples = std::min(o.biasSamples, recording.samples());
    if (biasSamples > 0) {
        calibration->Bias(meanOfFirst(recording, biasSamples));
        std::printf("bias: the mean of the first %zu samples\n", biasSamples);
    }

    std::vector<double> ft(recording.samples() * axes);
    calibration->ConvertBatch(recording.values, recording.channels, ft);

    auto unit = [&](std::size_t i) { return names[i].rfind('F', 0) == 0 ? "N" : "Nm"; };
    std::printf("\n%8s", "sample");
    for (std::size_t i = 0; i < axes; ++i) {
        std::printf(" %12s", (names[i] + " (" + unit(i) + ")").c_str());
    }
    std::printf("\n");
    for (std::size_t s = 0; s < std::min(o.rows, recording.samples()); ++s) {
        std::printf("%8zu", s);
        for (std::size_t i = 0; i < axes; ++i) {
            std::printf(" %12.4f", ft[s * axes + i]);
        }
        std::printf("\n");
    }

    std::printf("\n%-10s %12s %12s %12s\n", "axis", "min", "max", "mean");
    for (std::size_t i = 0; i < axes; ++i) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        double sum = 0.0;
        for (std::size_t s = 0; s < recording.samples(); ++s) {
            const double v = ft[s * axes + i];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
        const double mean =
            recording.samples() ? sum / static_cast<double>(recording.samples()) : 0.0;
        std::printf("%-10s %12.4f %12.4f %12.4f\n", (names[i] + " (" + unit(i) + ")").c_str(), lo,
                    hi, mean);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    try {
        return run(options);
    } catch (const automation::Error& e) {
        std::fprintf(stderr, "error %d (0x%08X) from %s: %s\n", e.number(),
                     static_cast<unsigned>(e.number()), e.source().c_str(),
                     e.description().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
    }
    return 1;
}
