// The number, Boolean and date conversions of the run time and the library's
// lenient number reading, on arbitrary text, in the C locale and in locales
// with a full stop and with a comma as decimal separator.
//
// Input: one byte choosing the locale, then the text.  The text's first eight
// bytes are also taken as a double for the conversions to text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "value_reading.hpp"
#include <automation/convert.hpp>
#include <automation/variant.hpp>

namespace {

constexpr const char* kLocales[] = {"C", "en_US.UTF-8", "de_DE.UTF-8"};

// Text written for a finite value reads back as that value, to the 15
// significant digits the text carries.
void CheckRoundTrip(double value) {
    if (!std::isfinite(value)) {
        return;
    }
    const std::string text = automation::doubleToText(value);
    double back = 0.0;
    const bool read = fuzzing::Attempt([&] { back = automation::textToDouble(text); });
    // Rounded to 15 digits the largest doubles lie beyond the range.
    if (!read && std::fabs(value) < 1.79769313486231e308) {
        fuzzing::Fail("doubleToText gives '" + text + "', which does not read back");
    }
    if (read && !(std::fabs(back - value) <= 1e-14 * std::fabs(value))) {
        fuzzing::Fail("'" + text + "' reads back as another value");
    }
    const std::string invariant = automation::doubleToInvariantText(value);
    const double lenient = veltrox::mdlPublic::ReadNumber(invariant);
    if (std::fabs(value) < 1.79769313486231e308 &&
        !(std::fabs(lenient - value) <= 1e-14 * std::fabs(value))) {
        fuzzing::Fail("ReadNumber reads '" + invariant + "' as another value");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    ::setenv("LC_ALL", kLocales[data[0] % std::size(kLocales)], 1);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    double number = 0.0;
    if (fuzzing::Attempt([&] { number = automation::textToDouble(text); })) {
        if (!std::isfinite(number)) {
            fuzzing::Fail("textToDouble gives a value that is not finite");
        }
        if (!automation::isNumeric(automation::Variant::fromString(text))) {
            fuzzing::Fail("text that textToDouble reads is not numeric");
        }
    }
    fuzzing::Attempt([&] { (void)automation::textToInt16(text); });
    fuzzing::Attempt([&] { (void)automation::textToBool(text); });
    fuzzing::Attempt([&] {
        (void)automation::toText(automation::Variant::fromDate(automation::textToDate(text)));
    });
    fuzzing::Attempt([&] { (void)automation::toInt32(automation::Variant::fromString(text)); });
    const double lenient = veltrox::mdlPublic::ReadNumber(text);
    const veltrox::mdlPublic::NumberReading reading = veltrox::mdlPublic::ReadNumberExactly(text);
    if (!(reading.value == lenient || (std::isnan(reading.value) && std::isnan(lenient)))) {
        fuzzing::Fail("ReadNumberExactly reads another value than ReadNumber");
    }
    if (reading.exact && std::fabs(reading.value) >= 1.7976931348623157e308) {
        fuzzing::Fail("a clamped reading counts as exact");
    }
    fuzzing::Attempt([&] { (void)veltrox::mdlPublic::ParseNumberList(text); });

    if (text.size() >= sizeof(double)) {
        double value = 0.0;
        std::memcpy(&value, text.data(), sizeof value);
        CheckRoundTrip(value);
        fuzzing::Attempt([&] {
            (void)automation::toText(automation::Variant::fromDate(automation::Date{value}));
        });
        fuzzing::Attempt(
            [&] { (void)automation::toInt16(automation::Variant::fromDouble(value)); });
    }
    return 0;
}
