// Every option of every veltrox subcommand given values it cannot use: the
// command stops before any output with a message naming the option and what
// is wrong, exit status 2 (a command line that cannot be used).  The few
// values that depend on the input or the files, not on the command line,
// end with 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_runner.hpp"

namespace {

using command_testing::example;
using command_testing::Result;
using command_testing::run;
using command_testing::TempFolder;
using command_testing::writeFile;

// Built before main runs, as example is called in the initialiser of a namespace-scope constant.
// The info rows name this file themselves; for matrix and convert the loop puts it in front of the
// row's arguments.
const std::string kSixAxis = example("calibrations/ft-sensor-6axis.xml");

// A plain substring test, so a row may give only the telling part of a message. An empty part
// would be found in any text, so a row without a message would check nothing here.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One command line and the refusal it must bring. A row with two initialisers keeps status 2; a
// third sets another, as in the row for --lowpass 20 without a rate, which must end with 1.
struct Row {
    std::vector<std::string> args; // after the subcommand's name and its calibration file
    std::string message;
    int status = 2;
};

// takesCalibration makes the loop add a valid calibration file, so that the row's own arguments
// are what is refused. It is false for info and check, although they need such a file, because
// some of their rows leave it out or name one that does not exist. With an empty name the loop
// adds no subcommand; a row may still give one itself, as the one with info and --nosuch does.
struct Command {
    std::string name;
    bool takesCalibration;
    std::vector<Row> rows;
};

// One test walks the whole table, and its checks are EXPECTs, so a failing row is reported and the
// rows after it still run.
TEST(VeltroxOptionValues, EveryBadValueIsRefusedNamingTheOption) {
    // The middle of the message for whole-number options: a row puts the option and value before
    // it and the range after it, as in "--precision: 18 is not a whole number from 1 to 17". Being
    // a std::string, it also lets the rows join literals to it with +.
    const std::string notANumber = " is not a whole number from ";
    // Ranges are tried just outside their ends: 0 and 18 for 1 to 17, -1 and 257 for 0 to 256. An
    // option that needs another is given with it when its own value is under test, so
    // --filter-order 13 comes with --lowpass and --rate, while --filter-order 4 stands alone to
    // test the dependency. The low-pass limit scales with the rate: 0.15 Hz at 1000 Hz is a ratio
    // of 0.00015, which at 50000 Hz makes 7.5 Hz, so 2 Hz is refused there.
    const Command commands[] = {
        {"",
         false,
         {
             {{}, "A subcommand is required"},
             {{"nosuch"}, "A subcommand is required"},
             {{"--nosuch"}, "A subcommand is required"},
             {{"info", kSixAxis, "--nosuch"}, "The following argument was not expected: --nosuch"},
         }},
        {"info",
         false,
         {
             {{}, "calibration-file is required"},
             {{"/no/such.xml"}, "calibration-file: File does not exist: /no/such.xml"},
             {{kSixAxis, "--json=maybe"}, "--json = maybe"},
             {{kSixAxis, "extra"}, "The following argument was not expected: extra"},
         }},
        {"check",
         false,
         {
             {{}, "calibration-file is required"},
             {{"/no/such.xml"}, "calibration-file: File does not exist: /no/such.xml"},
         }},
        {"matrix",
         true,
         {
             {{"--calibration", "7"},
              "--calibration 7: the file holds calibration 1 (NX45-300-25)"},
             {{"--calibration", "NX45"}, "--calibration NX45: the file holds calibration 1"},
             {{"--calibration", ""}, "--calibration: the value is empty"},
             {{"--force-units", "parsec"}, "--force-units parsec: the known force units are"},
             {{"--force-units", ""}, "--force-units: the value is empty"},
             {{"--torque-units", "N"}, "--torque-units N: the known torque units are"},
             {{"--torque-units", ""}, "--torque-units: the value is empty"},
             {{"--transform", "Dz"}, "--transform Dz: expected AXIS=VALUE UNIT"},
             {{"--transform", "Dz=abcmm"}, "--transform Dz=abcmm: expected AXIS=VALUE UNIT"},
             {{"--transform", "=5mm"}, "--transform =5mm: expected AXIS=VALUE UNIT"},
             {{"--transform", "Qz=5mm"}, "--transform Qz=5mm: the axis is one of Dx, Dy, Dz"},
             {{"--transform", "Dz=5"}, "--transform Dz=5: the value has no unit"},
             {{"--transform", "Rx=5furlong"}, "--transform Rx=5furlong: the known angle units"},
             {{"--transform", ""}, "--transform: the value is empty"},
             {{"--temp-comp", "on"}, "--temp-comp"},
         }},
        {"convert",
         true,
         {
             {{"in.csv", "extra"}, "The following argument was not expected: extra"},
             {{"-o", ""}, "--output: the value is empty"},
             {{"--calibration", "2"}, "--calibration 2: the file holds calibration 1"},
             {{"--force-units", "Newton"}, "--force-units Newton: the known force units are"},
             {{"--torque-units", "Nmm2"}, "--torque-units Nmm2: the known torque units are"},
             {{"--transform", "Dz=25"}, "--transform Dz=25: the value has no unit"},
             {{"--temp-comp", "maybe"}, "--temp-comp: maybe not in {on,off}"},
             {{"--temp-comp", "on"}, "--temp-comp on: this calibration has no temperature"},
             {{"--input-format", "xml"}, "--input-format: xml not in {csv,f64,f32,hdf5}"},
             {{"--input-format", "hdf5"}, "--input-format hdf5 needs --dataset NAME"},
             {{"--input-format", "hdf5", "--dataset", "/v"}, "HDF5 input needs a file"},
             {{"--dataset", ""}, "--dataset: the value is empty"},
             {{"--dataset", "/v"}, "--dataset applies to --input-format hdf5 only"},
             {{"--output-format", "xml"}, "--output-format: xml not in {csv,f64,hdf5}"},
             {{"--output-format", "hdf5"}, "HDF5 output needs -o with a regular file"},
             {{"--output-format", "hdf5", "-o", "-"}, "HDF5 output needs -o with a regular file"},
             {{"--precision", "0"}, "--precision: 0" + notANumber + "1 to 17"},
             {{"--precision", "18"}, "--precision: 18" + notANumber + "1 to 17"},
             {{"--precision", "2.5"}, "--precision: 2.5" + notANumber + "1 to 17"},
             {{"--precision", "abc"}, "--precision: abc" + notANumber + "1 to 17"},
             {{"--precision", ""}, "--precision: an empty value" + notANumber + "1 to 17"},
             {{"--precision", "3", "--output-format", "f64"},
              "--precision applies to CSV output only"},
             {{"--rate", "abc"}, "--rate abc: expected a number of hertz"},
             {{"--rate", "nan"}, "--rate nan: expected a number of hertz"},
             {{"--rate", "inf"}, "--rate inf: expected a number of hertz"},
             {{"--rate", "1e400"}, "--rate 1e400: expected a number of hertz"},
             {{"--rate", "0"}, "--rate 0: the sample rate must be a positive number"},
             {{"--rate", "-1000"}, "--rate -1000: the sample rate must be a positive number"},
             {{"--rate", ""}, "--rate: the value is empty"},
             {{"--lowpass", "abc", "--rate", "1000"}, "--lowpass abc: expected a number of hertz"},
             {{"--lowpass", "nan", "--rate", "1000"}, "--lowpass nan: expected a number of hertz"},
             {{"--lowpass", "inf", "--rate", "1000"}, "--lowpass inf: expected a number of hertz"},
             {{"--lowpass", "0x10", "--rate", "1000"}, "--lowpass 0x10: expected a number"},
             {{"--lowpass", "-1", "--rate", "1000"},
              "--lowpass -1: the cutoff must be a positive frequency, not -1 Hz"},
             {{"--lowpass", "0", "--rate", "1000"},
              "--lowpass 0: the cutoff must be a positive frequency, not 0 Hz"},
             {{"--lowpass", "", "--rate", "1000"}, "--lowpass: the value is empty"},
             {{"--lowpass", "500", "--rate", "1000"},
              "--lowpass 500: the cutoff 500 Hz is not below half the sample rate (500 Hz)"},
             {{"--lowpass", "2e9", "--rate", "1000"},
              "--lowpass 2e9: the cutoff 2000000000 Hz is not below half the sample rate"},
             {{"--lowpass", "2", "--rate", "50000", "--filter-order", "2"},
              "--lowpass 2: the cutoff 2 Hz is too low a fraction of the sample rate (50000 Hz) "
              "for order 2 to stay within 1e-9 of the signal's largest value in double "
              "precision; the lowest cutoff at that rate and order is 7.5 Hz"},
             {{"--lowpass", "1e-300", "--rate", "1000"},
              "the lowest cutoff at that rate and order is 0.15 Hz"},
             {{"--lowpass", "20"},
              "--lowpass needs the sample rate: a time column, or --rate HZ",
              1},
             {{"--filter-order", "0", "--lowpass", "20", "--rate", "1000"},
              "--filter-order: 0" + notANumber + "1 to 12"},
             {{"--filter-order", "13", "--lowpass", "20", "--rate", "1000"},
              "--filter-order: 13" + notANumber + "1 to 12"},
             {{"--filter-order", "1000", "--lowpass", "20", "--rate", "1000"},
              "--filter-order: 1000" + notANumber + "1 to 12"},
             {{"--filter-order", "2.5", "--lowpass", "20", "--rate", "1000"},
              "--filter-order: 2.5" + notANumber + "1 to 12"},
             {{"--filter-order", "-1", "--lowpass", "20", "--rate", "1000"},
              "--filter-order: -1" + notANumber + "1 to 12"},
             {{"--filter-order", "4"}, "--filter-order needs --lowpass"},
             {{"--decimate", "0", "--lowpass", "20", "--rate", "1000"},
              "--decimate: 0" + notANumber + "1 to 1073741824"},
             {{"--decimate", "abc", "--lowpass", "20", "--rate", "1000"},
              "--decimate: abc" + notANumber + "1 to 1073741824"},
             {{"--decimate", "1073741825", "--lowpass", "20", "--rate", "1000"},
              "--decimate: 1073741825" + notANumber + "1 to 1073741824"},
             {{"--decimate", "4"}, "--decimate needs --lowpass"},
             {{"--time-column=maybe"}, "--time-column = maybe"},
             {{"--channels", "abc", "--input-format", "f64"},
              "--channels: abc" + notANumber + "1 to 32767"},
             {{"--channels", "0", "--input-format", "f64"},
              "--channels: 0" + notANumber + "1 to 32767"},
             {{"--channels", "32768", "--input-format", "f64"},
              "--channels: 32768" + notANumber + "1 to 32767"},
             {{"--channels", "3", "--input-format", "f64"},
              "--channels 3: 3 values, expected 6 or 7"},
             {{"--channels", "6"}, "--channels applies to f64 and f32 input only"},
             {{"--bias", ""}, "--bias: the value is empty"},
             {{"--bias", "1,x,0,0,0,0"}, "--bias 1,x,0,0,0,0: expected numbers separated by"},
             {{"--bias", "nan,0,0,0,0,0"}, "--bias nan,0,0,0,0,0: expected numbers"},
             {{"--bias", "1,2,3"}, "--bias 1,2,3: expected 6 voltages, one per gauge"},
             {{"--bias", "0,0,0,0,0,0", "--bias-rows", "3"}, "--bias excludes --bias-rows"},
             {{"--bias-rows", "0"}, "--bias-rows: 0" + notANumber + "1 to 4294967295"},
             {{"--bias-rows", "-3"}, "--bias-rows: -3" + notANumber + "1 to 4294967295"},
             {{"--bias-rows", "1.5"}, "--bias-rows: 1.5" + notANumber + "1 to 4294967295"},
             {{"--script", "/no/such.xml"}, "--script: File does not exist: /no/such.xml"},
             {{"--save-script", ""}, "--save-script: the value is empty"},
             {{"--threads", "abc"}, "--threads: abc" + notANumber + "0 to 256"},
             {{"--threads", "-1"}, "--threads: -1" + notANumber + "0 to 256"},
             {{"--threads", "257"}, "--threads: 257" + notANumber + "0 to 256"},
             {{"--threads", "2.5"}, "--threads: 2.5" + notANumber + "0 to 256"},
             {{"--flag-saturation=maybe"}, "--flag-saturation = maybe"},
         }},
        {"register",
         false,
         {
             {{"--control", "--library", "x.so"}, "--control excludes --library"},
             {{"--library", ""}, "--library: the value is empty"},
             {{"--system=maybe"}, "--system = maybe"},
             {{"--control=maybe"}, "--control = maybe"},
         }},
        {"unregister",
         false,
         {
             {{"--library", "x.so", "--control"}, "--control excludes --library"},
             {{"--library", ""}, "--library: the value is empty"},
         }},
        {"typelib",
         false,
         {
             {{"-o", ""}, "--output: the value is empty"},
             {{"extra"}, "The following argument was not expected: extra"},
         }},
    };
    // All rows share this folder, so the single listing after the loop covers every command at
    // once. It shows that a file was left behind, but not by which row.
    TempFolder folder;
    // An input with six gauge columns and no time column, for the convert row that names in.csv.
    // It is the only file the test itself puts in the folder, and the listing at the end must show
    // it and nothing else.
    writeFile(folder.path("in.csv"), "g0,g1,g2,g3,g4,g5\n0.1,0,0,0,0,0\n0.2,0,0,0,0,0\n");
    // Both variables name paths inside the folder where nothing exists yet, so a registry created
    // at either one would show in the listing at the end.
    const std::vector<std::string> env{"AUTOMATION_REGISTRY=" + folder.path("registry"),
                                       "AUTOMATION_SYSTEM_REGISTRY=" + folder.path("system")};
    for (const Command& command : commands) {
        for (const Row& row : command.rows) {
            std::vector<std::string> args;
            // The order is subcommand, calibration file, then the row's arguments. An empty name
            // is not pushed, because an empty string would itself count as an argument.
            if (!command.name.empty()) {
                args.push_back(command.name);
            }
            if (command.takesCalibration) {
                args.push_back(kSixAxis);
            }
            for (const std::string& a : row.args) {
                // In a row, in.csv stands for the file in the folder and is replaced by its path;
                // other arguments are passed as written. The first convert row thus becomes
                // convert, the calibration file, the path of in.csv and extra, and only the last
                // of these is to be refused.
                args.push_back(a == "in.csv" ? folder.path("in.csv") : a);
            }
            std::string shown;
            // The quotes keep an empty value visible in the trace: the row for an empty --bias
            // ends in '--bias' ''.
            for (const std::string& a : args) {
                shown += " '" + a + "'";
            }
            SCOPED_TRACE("veltrox" + shown);
            // Every row gets the same CSV text and environment, whether or not its command has a
            // use for them. The text has no time column, which the row for --lowpass 20 without
            // --rate depends on: a time column would be another source of the sample rate.
            const Result r = run(args, "g0,g1,g2,g3,g4,g5\n0.1,0,0,0,0,0\n", env);
            EXPECT_EQ(r.status, row.status);
            // The status alone would not tell one refusal from another; the message shows that the
            // command stopped for the reason the row is about. On a mismatch the full error text
            // is printed.
            EXPECT_TRUE(contains(r.err, row.message)) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    // Nothing was written: no output file, no registry.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.csv"});
}

} // namespace
