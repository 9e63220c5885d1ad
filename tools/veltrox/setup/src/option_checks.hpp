// Checks of option values that the command line refuses before the command
// runs (exit status 2), with a message that names the value and what is
// wrong with it.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace veltrox_cli {

// A whole number written in decimal digits, from lowest to highest:
//   "--threads: abc is not a whole number from 0 to 256"
CLI::Validator wholeNumber(unsigned long long lowest, unsigned long long highest);

// Any text but an empty one, for options whose empty value would otherwise
// read as the option left out: "--lowpass: the value is empty"
CLI::Validator nonEmpty();

} // namespace veltrox_cli
