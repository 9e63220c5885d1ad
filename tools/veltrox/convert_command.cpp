// veltrox convert: a recording of gauge voltages into forces and torques.
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_error.hpp"
#include "commands.hpp"
#include "conversion_pipeline.hpp"
#include "number_text.hpp"
#include "sensor_setup.hpp"
#include <automation/safearray.hpp>
#include <automation/variant.hpp>

namespace veltrox_cli {
namespace {

// Turns the convert command line into one conversion run. addConvertCommand binds each option to a
// field of a shared ConvertOptions, and the callback hands the filled struct to runConvert. That
// sets up the sensor and calibration, translates the options into PipelineSettings and leaves
// reading, converting and writing to runConversion. Defaults that must survive an omitted option
// stand here as initialisers; a zero in channels or biasRows means the option was not given.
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
};

// Returns 0 only after the whole run; failures leave as exceptions, so nothing after the failing
// step happens. The set-up order matters, since each step works on the state the one before it
// left.
int runConvert(const ConvertOptions& o) {
    auto sensor = loadSensor(o.calibrationFile);
    // Replayed before the calibration is chosen, so the choices made on the command line are
    // applied on top of what the script set up.
    if (!o.script.empty()) {
        sensor->LoadScript(o.script);
    }
    auto calibration = chooseCalibration(*sensor, o.choice.calibration);
    applyChoice(*calibration, o.choice);
    if (!o.saveScript.empty()) {
        sensor->SaveScript(o.saveScript);
    }
    if (!o.bias.empty()) {
        std::vector<double> values;
        // The list is parsed in full before the calibration is touched, so a malformed one ends
        // the run without a tare.
        if (!parseNumberList(o.bias, values)) {
            throw CommandError("--bias " + o.bias + ": expected numbers separated by commas");
        }
        // A one-dimensional array of doubles with lower bound 0: "0.1,0.2,0.3" gives three
        // elements, indexed 0 to 2. The number of values is not compared with the channel count
        // here.
        automation::SafeArray array =
            automation::SafeArray::vector(VT_R8, 0, static_cast<ULONG>(values.size()));
        std::copy(values.begin(), values.end(), array.dataAs<double>());
        calibration->Bias(automation::Variant::fromArray(std::move(array)));
    }
    // Errors of the steps every sample shares (units, the matrix) show
    // before any input is read.
    calibration->GetMatrix();

    PipelineSettings s;
    // The option's IsMember check lets only three names through, so the last branch means f32. A
    // format added to that check needs a branch here too, or it would be read as F32.
    s.input = o.inputFormat == "csv"   ? InputFormat::Csv
              : o.inputFormat == "f64" ? InputFormat::F64
                                       : InputFormat::F32;
    s.output = o.outputFormat == "csv" ? OutputFormat::Csv : OutputFormat::F64;
    s.timeColumn = o.timeColumn;
    // One channel is the thermistor, so 7 channels give 6 gauges. The clamp comes before the cast
    // because -1 would turn into a huge unsigned count.
    s.gauges = static_cast<std::size_t>(std::max(sensor->NumChannels() - 1, 0));
    s.binaryChannels = o.channels;
    s.biasRows = o.biasRows;
    s.flagSaturation = o.flagSaturation;
    // hardware_concurrency may return 0 when the core count is unknown; the run then gets one
    // thread.
    s.threads = o.threads != 0 ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    s.inputPath = o.input;
    s.outputPath = o.output;
    const PipelineReport report = runConversion(*calibration, s);
    if (o.flagSaturation) {
        // Standard error keeps the count out of converted data going to standard output.
        std::fprintf(stderr, "veltrox: %llu of %llu samples saturated\n",
                     static_cast<unsigned long long>(report.saturated),
                     static_cast<unsigned long long>(report.samples));
    }
    return 0;
}

} // namespace

void addConvertCommand(CLI::App& app, int& status) {
    // CLI11 keeps references to these fields and fills them while parsing, after this function has
    // returned, so the struct must live on the heap.
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* cmd = app.add_subcommand(
        "convert", "Convert a recording of gauge voltages into forces and torques");
    cmd->footer(
        "Input: CSV, one sample per line (LF, CR LF or CR), the channel voltages separated by\n"
        "commas or blanks, numbers with a full stop: the gauges, then the thermistor (required\n"
        "when compensation is on).  A first line of names is a header; a first column named\n"
        "t, time or timestamp is the time column.  Lines starting with # are comments.\n"
        "Or raw little-endian f64/f32 values, sample after sample.\n"
        "Output: CSV with a header of axis names and units (Fx [N], ...), or raw f64 values.\n"
        "Standard input and output when INPUT or -o is left out; on a pipe every line is\n"
        "converted and written as soon as it arrives.");
    cmd->add_option("calibration-file", o->calibrationFile, "The sensor's calibration file (XML)")
        ->required()
        ->check(CLI::ExistingFile);
    // Has no ExistingFile check, unlike the calibration file, because "-" is accepted as well as a
    // path.
    cmd->add_option("input", o->input, "The recording; standard input when left out or -");
    cmd->add_option("-o,--output", o->output,
                    "The output file, written only when the whole run succeeds; "
                    "standard output when left out or -");
    addChoiceOptions(*cmd, o->choice, true);
    cmd->add_option("--input-format", o->inputFormat, "csv, f64 or f32")
        ->check(CLI::IsMember({"csv", "f64", "f32"}))
        ->capture_default_str();
    cmd->add_option("--output-format", o->outputFormat, "csv or f64")
        ->check(CLI::IsMember({"csv", "f64"}))
        ->capture_default_str();
    cmd->add_flag("--time-column", o->timeColumn,
                  "The first column is a time stamp: passed through unchanged, it stays the "
                  "first column of the output");
    cmd->add_option("--channels", o->channels,
                    "Values per sample of f64/f32 input, the time column not counted: the "
                    "gauges, or the gauges and the thermistor; default: the gauges, and the "
                    "thermistor when compensation is on")
        ->check(CLI::Range(1, 32767));
    auto* bias =
        cmd->add_option("--bias", o->bias, "Tare with these voltages: V,V,... (one per channel)");
    // The two ways to tare exclude each other, so a command line giving both is rejected while
    // parsing.
    cmd->add_option("--bias-rows", o->biasRows,
                    "Tare with the mean of the first K samples (the sensor unloaded)")
        ->check(CLI::PositiveNumber)
        ->excludes(bias);
    cmd->add_option("--script", o->script, "Replay this script file before converting")
        ->check(CLI::ExistingFile);
    cmd->add_option("--save-script", o->saveScript,
                    "Save the set-up (after the other options) to this script file");
    cmd->add_option("--threads", o->threads,
                    "Threads converting the input, from a file or a pipe (0: one per core)")
        ->check(CLI::Range(0u, 256u))
        ->capture_default_str();
    cmd->add_flag("--flag-saturation", o->flagSaturation,
                  "Add a last column, 1 for a sample with a voltage outside the output range "
                  "or a load beyond an axis's rated load, else 0; the count goes to standard "
                  "error");
    // The captured copy of o keeps the options alive as long as the command; status is captured by
    // reference and must outlive the parse.
    cmd->callback([o, &status] { status = runConvert(*o); });
}

} // namespace veltrox_cli
