/*
 * Builds validators that the command-line parser runs on an option's text; an empty result accepts
 * the value, and other text is the error message.
 */
#include "option_checks.hpp"

#include "number_text.hpp"

namespace veltrox_cli {

CLI::Validator wholeNumber(unsigned long long lowest, unsigned long long highest) {
    const std::string range = std::to_string(lowest) + " to " + std::to_string(highest);
    // The limits and their text are captured by value because the validator outlives this call.
    // Both limits are themselves allowed.
    return CLI::Validator(
        [lowest, highest, range](std::string& text) -> std::string {
            unsigned long long value = 0;
            if (parseCount(text, value) && value >= lowest && value <= highest) {
                return {};
            }
            return (text.empty() ? std::string("an empty value") : text) +
                   " is not a whole number from " + range;
        },
        "from " + range);
}

CLI::Validator nonEmpty() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return text.empty() ? "the value is empty" : std::string();
        },
        "");
}

} // namespace veltrox_cli
