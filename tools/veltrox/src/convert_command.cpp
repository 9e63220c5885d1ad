// veltrox convert: a recording of gauge voltages into forces and torques.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_error.hpp"
#include "commands.hpp"
#include "conversion_pipeline.hpp"
#include "loose_numbers.hpp"
#include "number_text.hpp"
#include "option_checks.hpp"
#include "sensor_setup.hpp"
#include "setup_record.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>
#include <files/file_replacement.hpp>
#include <lowpass/lowpass.hpp>
#include <recording/numbers.hpp>

namespace veltrox_cli {
namespace {

// The options as the parser leaves them. For most of them 0 or an empty text means not given,
// which the checks below rely on; the option checks therefore refuse 0 and empty texts on the
// command line. threads differs: its 0 is a value the user may give.
struct ConvertOptions {
    std::string calibrationFile;
    std::string input;
    std::string output;
    CalibrationChoice choice;
    std::string inputFormat = "csv";
    std::string outputFormat = "csv";
    bool timeColumn = false;
    std::size_t channels = 0;
    std::string bias;
    std::size_t biasRows = 0;
    std::string script;
    std::string saveScript;
    unsigned threads = 1;
    bool flagSaturation = false;
    std::string dataset;
    // The rate and the cutoff stay text until parseFrequency reads them, so that a refusal can
    // quote exactly what was typed.
    std::string rate;
    std::string lowpass;
    unsigned filterOrder = 0; // 0: not given (the default order)
    std::size_t decimate = 0;
    int precision = 0;
};

// A frequency given to option: a finite number, in the C locale.
double parseFrequency(const char* option, const std::string& text) {
    double value = 0.0;
    if (!recording::parseNumber(text, value)) {
        throw usageError(std::string(option) + " " + text + ": expected a number of hertz");
    }
    return value;
}

// The filter, the decimation and the time base as asked, each refused with
// its reason before any input is read.  A rate the time column gives is
// checked against the cutoff once it is known.
StreamSettings streamSettings(const ConvertOptions& o) {
    StreamSettings s;
    if (!o.rate.empty()) {
        const double rate = parseFrequency("--rate", o.rate);
        // The rate's own refusal, with a cutoff that fits any rate.
        if (auto refusal = lowpass::Refusal({rate / 4, rate, lowpass::kOrders.standard})) {
            // A rate of 1000 is tried with a cutoff of 250, well below the half rate of 500, so
            // the message is about --rate and not about a cutoff the user may not have given.
            throw usageError("--rate " + o.rate + ": " + *refusal);
        }
        s.rate = rate;
    }
    // A rate without a filter is complete in itself: it only gives the time base. Options that act
    // through the filter are refused here rather than silently ignored.
    if (o.lowpass.empty()) {
        if (o.decimate != 0) {
            throw usageError("--decimate needs --lowpass: without a low-pass filter first, "
                             "frequencies above half the new rate fold into the samples kept");
        }
        if (o.filterOrder != 0) {
            throw usageError("--filter-order needs --lowpass");
        }
        return s;
    }
    const double cutoff = parseFrequency("--lowpass", o.lowpass);
    s.cutoff = cutoff;
    s.order = o.filterOrder != 0 ? o.filterOrder : lowpass::kOrders.standard;
    // A step of 1 keeps every sample, so later code needs no separate case for a filter without
    // decimation.
    s.decimate = o.decimate != 0 ? o.decimate : 1;
    // Without --rate, any rate that fits the cutoff, to check the rest now;
    // the time column's rate is checked once its first step is read.
    const double rate = s.rate ? *s.rate : (cutoff > 0 && std::isfinite(cutoff) ? 4 * cutoff : 1.0);
    // With --lowpass 50 and no --rate the check runs at 200 Hz, where the cutoff is a quarter of
    // the rate. A cutoff that is zero, negative or not finite gets the rate 1.0 instead, so that
    // the refusal comes from the cutoff and not from a meaningless rate derived from it.
    if (auto refusal = lowpass::Refusal({cutoff, rate, s.order})) {
        throw usageError("--lowpass " + o.lowpass + ": " + *refusal);
    }
    return s;
}

// Refuses options that contradict the chosen formats, from the option values alone and without
// opening a file. Each test for an option that does not apply reads 0 or an empty text as not
// given.
void checkFormats(const ConvertOptions& o) {
    const bool hdf5In = o.inputFormat == "hdf5";
    if (hdf5In && o.dataset.empty()) {
        throw usageError("--input-format hdf5 needs --dataset NAME, the dataset of voltages");
    }
    if (!hdf5In && !o.dataset.empty()) {
        throw usageError("--dataset applies to --input-format hdf5 only");
    }
    // An empty path and a dash both mean standard input, which cannot serve as an HDF5 file.
    if (hdf5In && (o.input.empty() || o.input == "-")) {
        throw usageError("HDF5 input needs a file: give its path");
    }
    if (hdf5In && o.channels != 0) {
        throw usageError("--channels does not apply to HDF5 input: the dataset's columns are "
                         "the values");
    }
    // HDF5 input with --channels was refused just above, so only the raw formats f64 and f32 get
    // past this point with a channel count.
    if (o.inputFormat == "csv" && o.channels != 0) {
        throw usageError("--channels applies to f64 and f32 input only: a CSV line's fields are "
                         "its values");
    }
    if (o.precision != 0 && o.outputFormat != "csv") {
        throw usageError("--precision applies to CSV output only");
    }
    if (o.outputFormat == "hdf5" && (o.output.empty() || o.output == "-")) {
        throw usageError("HDF5 output needs -o with a regular file");
    }
}

// A file named both for reading and for writing (under any of its names),
// or twice for writing, would be destroyed by the run: refused before
// anything is read or written.  Saving the set-up into the script it came
// from (--script and --save-script) is an update, and allowed.
void refuseOverwrites(const ConvertOptions& o) {
    // An empty path or a dash stands for a standard stream and has no name to compare. Those cases
    // are checked by descriptor at the end of the function.
    const auto given = [](const std::string& path) { return !path.empty() && path != "-"; };
    struct Named {
        std::string what;
        // A reference and not a copy: the loop below compares addresses to tell which option a
        // path came from. With copies the addresses would never match, and updating a script in
        // place would be refused.
        const std::string& path;
    };
    std::vector<Named> read = {{"the calibration file", o.calibrationFile}};
    if (given(o.input)) {
        read.push_back({"the input", o.input});
    }
    if (!o.script.empty()) {
        read.push_back({"--script", o.script});
    }
    std::vector<Named> written;
    if (given(o.output)) {
        written.push_back({"-o", o.output});
    }
    if (!o.saveScript.empty()) {
        written.push_back({"--save-script", o.saveScript});
    }
    for (const Named& out : written) {
        for (const Named& in : read) {
            // The option counts here, not the text of the path. --script a --save-script a is an
            // update and passes, while --script a -o a is refused although the names are just as
            // equal.
            const bool update = &out.path == &o.saveScript && &in.path == &o.script;
            if (!update && files::wouldReplace(out.path, in.path)) {
                throw UsageError(out.what + " " + out.path + " names the same file as " + in.what +
                                 " " + in.path + ": writing it would destroy what is read");
            }
        }
    }
    // Two entries mean that both -o and --save-script were given. This check is separate because
    // neither file needs to exist yet, and the loop above compares written files with read ones
    // only.
    if (written.size() == 2 && files::sameDestination(o.output, o.saveScript)) {
        throw UsageError("-o " + o.output + " names the same file as --save-script " +
                         o.saveScript + ": one output would replace the other");
    }
    // Redirections: a regular file on standard input written by -o, or the
    // input appended to on standard output, which would read its own output.
    if (!given(o.input) && given(o.output) && files::wouldReplace(o.output, STDIN_FILENO)) {
        throw UsageError("-o " + o.output +
                         " names the same file as standard input: writing it would destroy "
                         "what is read");
    }
    // Here the input has a name and the output is a redirected stream, the reverse of the case
    // above, so the descriptor of standard output is compared with the input's path.
    if (given(o.input) && !given(o.output) && files::wouldReplace(o.input, STDOUT_FILENO)) {
        throw UsageError("standard output is the input " + o.input +
                         ": the output would be read as input");
    }
}

// Runs one conversion in a fixed order: checks on the options alone, then the set-up of the
// sensor, then the settings for the pipeline, which does the reading and writing. Failures leave
// as exceptions. Each step works on the sensor state the earlier ones left, so moving one changes
// what is converted, saved or recorded.
int runConvert(const ConvertOptions& o) {
    checkFormats(o);
    refuseOverwrites(o);
    // Worked out before the calibration is loaded, so that a bad rate or cutoff is reported
    // without touching the sensor.
    const StreamSettings stream = streamSettings(o);
    auto sensor = loadSensor(o.calibrationFile);
    // The script is replayed before the calibration is chosen and the options are applied, so what
    // the command line asks for comes on top of what the script set.
    if (!o.script.empty()) {
        sensor->LoadScript(o.script);
    }
    auto calibration = chooseCalibration(*sensor, o.choice.calibration);
    applyChoice(*calibration, o.choice);
    // TempCompEnabled is read only now, after the script and the options have been applied, so the
    // check sees the compensation state the conversion will use.
    refuseLooseNumbers(*sensor, *calibration, calibration->TempCompEnabled(),
                       o.choice.acceptLooseNumbers);
    // Saved once the set-up has passed the check on loose numbers, but before the --bias voltages
    // are set and before any input is read. The script is therefore already written if a later
    // step fails, unlike the -o file, which appears only when the whole run succeeds.
    if (!o.saveScript.empty()) {
        sensor->SaveScript(o.saveScript);
    }
    std::vector<double> values;
    if (!o.bias.empty()) {
        if (!parseNumberList(o.bias, values)) {
            throw usageError("--bias " + o.bias + ": expected numbers separated by commas");
        }
        // A one-dimensional array of doubles with lower bound 0, one element for each voltage
        // given. The number of voltages is not compared with the gauges here; that is left to the
        // Bias call.
        automation::SafeArray array =
            automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(values.size()));
        std::copy(values.begin(), values.end(), array.dataAs<double>());
        try {
            // The array is moved into the variant and must not be used afterwards. values still
            // holds the voltages for the pipeline settings below.
            calibration->Bias(automation::Variant::fromArray(std::move(array)));
        } catch (const automation::Error& e) {
            // The library's refusal becomes a usage error that also says how many voltages fit.
            // One channel is not a gauge: with 7 channels the message asks for 6. The max keeps a
            // sensor without channels from asking for -1.
            throw usageError(describe(e) + "\n--bias " + o.bias + ": expected " +
                             std::to_string(std::max(sensor->NumChannels() - 1, 0)) +
                             " voltages, one per gauge");
        }
    }
    // Errors of the steps every sample shares (units, the matrix) show
    // before any input is read.
    calibration->GetMatrix();

    PipelineSettings s;
    // The parser admits only the four listed names, so the last branch can only be f32. The output
    // format below is chosen the same way, with f64 last.
    s.input = o.inputFormat == "csv"    ? InputFormat::Csv
              : o.inputFormat == "f64"  ? InputFormat::F64
              : o.inputFormat == "hdf5" ? InputFormat::Hdf5
                                        : InputFormat::F32;
    s.output = o.outputFormat == "csv"    ? OutputFormat::Csv
               : o.outputFormat == "hdf5" ? OutputFormat::Hdf5
                                          : OutputFormat::F64;
    // Only an HDF5 file has a root to carry these attributes. They are collected after the script,
    // the options and the --bias voltages have been applied, and so describe the state in which
    // the conversion starts.
    if (s.output == OutputFormat::Hdf5) {
        s.setup = setupAttributes(*sensor, *calibration);
    }
    // Empty when --bias was not given, since values is filled only in that branch.
    s.bias = values;
    s.stream = stream;
    s.dataset = o.dataset;
    s.precision = o.precision;
    s.timeColumn = o.timeColumn;
    s.gauges = static_cast<std::size_t>(std::max(sensor->NumChannels() - 1, 0));
    s.binaryChannels = o.channels;
    s.biasRows = o.biasRows;
    s.flagSaturation = o.flagSaturation;
    // 0 asks for one thread per core. hardware_concurrency may itself return 0 when the number is
    // unknown, so the result is held to at least 1.
    s.threads = o.threads != 0 ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    s.inputPath = o.input;
    s.outputPath = o.output;
    const PipelineReport report = runConversion(*calibration, s);
    // The count goes to standard error because standard output may be carrying the converted
    // samples.
    if (o.flagSaturation) {
        std::fprintf(stderr, "veltrox: %llu of %llu samples saturated\n",
                     static_cast<unsigned long long>(report.saturated),
                     static_cast<unsigned long long>(report.samples));
    }
    return 0;
}

} // namespace

// Declares the options and their limits; the work waits for the callback. The parser stores values
// through references into the options object after this function has returned, so that object is
// held by a shared pointer which the callback keeps alive. status is captured by reference and
// must outlive the parsing.
void addConvertCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* cmd = app.add_subcommand(
        "convert", "Convert a recording of gauge voltages into forces and torques");
    cmd->footer(
        "Input: CSV, one sample per line (LF, CR LF or CR), the channel voltages separated by\n"
        "commas or blanks, numbers with a full stop: the gauges, then the thermistor (required\n"
        "when compensation is on).  A first line of names is a header, whose names decide\n"
        "the columns: a first column named as a time (t, time, timestamp, elapsed, time_s,\n"
        "t_ms, time_us, elapsed_ns, seconds, ...; or with --time-column) is the time column,\n"
        "in the unit its name gives (s when none); g0, g1 ... are the gauges, th or thermistor\n"
        "the thermistor.  A first column the names leave open is refused.  Lines starting\n"
        "with # are comments.\n"
        "Or raw little-endian f64/f32 values, sample after sample, or an HDF5 dataset\n"
        "(--dataset) of samples x values; their times, if any, are in seconds.\n"
        "Output: CSV with a header of axis names and units (Fx [N], ...), raw f64 values, or\n"
        "an HDF5 file: /ft (samples x axes, attributes columns and units), /time (seconds)\n"
        "with times, /saturated with --flag-saturation, and the set-up on its root.\n"
        "--lowpass filters the forces and torques with a causal Butterworth low-pass at the\n"
        "rate of --rate, or else of the time column, whose steps must then stay within 1 %\n"
        "of its first (worked out exactly from its decimal text).  Orders " +
        std::to_string(lowpass::kOrders.lowest) + " to " +
        std::to_string(lowpass::kOrders.highest) +
        "; a cutoff too low a fraction of the rate for the order to be\n"
        "computed to 1e-9 of the signal is refused with the lowest cutoff allowed.\n"
        "--decimate N then keeps the first sample and every Nth after it, each flagged\n"
        "saturated when it or a sample dropped before it was (flags come from the raw\n"
        "samples).\n"
        "Standard input and output when INPUT or -o is left out; on a pipe every line is\n"
        "converted and written as soon as it arrives.");
    cmd->add_option("calibration-file", o->calibrationFile, "The sensor's calibration file (XML)")
        ->required()
        ->check(CLI::ExistingFile);
    cmd->add_option("input", o->input, "The recording; standard input when left out or -");
    // An empty path is refused because the rest of the command reads it as not given: the result
    // would go to standard output without a word.
    cmd->add_option("-o,--output", o->output,
                    "The output file, written only when the whole run succeeds; "
                    "standard output when left out or -")
        ->check(nonEmpty());
    addChoiceOptions(*cmd, o->choice, true);
    // These names must stay in step with the choice in runConvert. A name added here without a
    // branch there would be read as f32.
    cmd->add_option("--input-format", o->inputFormat, "csv, f64, f32 or hdf5")
        ->check(CLI::IsMember({"csv", "f64", "f32", "hdf5"}))
        ->capture_default_str();
    cmd->add_option("--dataset", o->dataset,
                    "HDF5 input: the dataset of voltages (samples x values), e.g. /volts")
        ->type_name("NAME")
        ->check(nonEmpty());
    cmd->add_option("--output-format", o->outputFormat, "csv, f64 or hdf5 (hdf5 needs -o FILE)")
        ->check(CLI::IsMember({"csv", "f64", "hdf5"}))
        ->capture_default_str();
    // 17 significant digits are enough to read any double back exactly, so more would add nothing.
    // The lower limit of 1 leaves 0 free to mean the shortest form.
    cmd->add_option("--precision", o->precision,
                    "CSV output: the forces and torques with N significant digits; default: the "
                    "shortest form that reads back exactly")
        ->check(wholeNumber(1, 17));
    cmd->add_option("--rate", o->rate,
                    "The sample rate in Hz: the times of a recording without a time column "
                    "(sample number / rate, a first column time [s]), and the filter's rate")
        ->type_name("HZ")
        ->check(nonEmpty());
    cmd->add_option("--lowpass", o->lowpass,
                    "Filter the forces and torques with a Butterworth low-pass of this cutoff "
                    "(Hz), below half the sample rate")
        ->type_name("HZ")
        ->check(nonEmpty());
    cmd->add_option("--filter-order", o->filterOrder,
                    "The low-pass filter's order (default " +
                        std::to_string(lowpass::kOrders.standard) + ")")
        ->check(wholeNumber(lowpass::kOrders.lowest, lowpass::kOrders.highest));
    // With N = 3 the samples 1, 4, 7 and so on are kept. 1 is accepted and keeps them all, but it
    // still needs --lowpass, because streamSettings only asks whether the option was given.
    cmd->add_option("--decimate", o->decimate,
                    "After the low-pass filter, keep 1 sample in N (the first, then every Nth)")
        ->check(wholeNumber(1, 1ull << 30));
    cmd->add_flag("--time-column", o->timeColumn,
                  "The first column is a time stamp: passed through unchanged, it stays the "
                  "first column of the output");
    cmd->add_option("--channels", o->channels,
                    "Values per sample of f64/f32 input, the time column not counted: the "
                    "gauges, or the gauges and the thermistor; default: the gauges, and the "
                    "thermistor when compensation is on")
        ->check(wholeNumber(1, 32767));
    auto* bias =
        cmd->add_option("--bias", o->bias, "Tare with these voltages: V,V,... (one per channel)")
            ->check(nonEmpty());
    // The tare comes either from given voltages or from the recording itself, so the parser
    // refuses the two options together.
    cmd->add_option("--bias-rows", o->biasRows,
                    "Tare with the mean of the first K samples (the sensor unloaded)")
        ->check(wholeNumber(1, std::numeric_limits<std::uint32_t>::max()))
        ->excludes(bias);
    cmd->add_option("--script", o->script, "Replay this script file before converting")
        ->check(CLI::ExistingFile);
    cmd->add_option("--save-script", o->saveScript,
                    "Save the set-up (after the other options) to this script file")
        ->check(nonEmpty());
    // 0 passes the check here and is turned into a number of threads in runConvert.
    cmd->add_option("--threads", o->threads,
                    "Threads converting the input, from a file or a pipe (0: one per core)")
        ->check(wholeNumber(0, 256))
        ->capture_default_str();
    cmd->add_flag("--flag-saturation", o->flagSaturation,
                  "Add a last column, 1 for a sample with a voltage outside the output range "
                  "or a load beyond an axis's rated load, else 0; the count goes to standard "
                  "error");
    // Runs once the parser has accepted this subcommand. When runConvert throws, status is not
    // assigned, and the exception goes on to whoever started the parsing.
    cmd->callback([o, &status] { status = runConvert(*o); });
}

} // namespace veltrox_cli
