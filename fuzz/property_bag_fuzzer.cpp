// The property bag's text form, as a host hands a saved control state back:
// reading arbitrary text either gives a bag or raises the bag's own error,
// never anything else; a bag read writes text that reads back as the same
// bag; and the property exchange loads every value of it without failing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include <control/prop_exchange.hpp>
#include <control/property_bag.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    control::PropertyBag bag;
    try {
        bag = control::PropertyBag::FromText(text);
    } catch (const automation::Error& e) {
        if (e.number() != control::PropertyBag::kBadTextError || e.description().empty()) {
            fuzzing::Fail("a refused text raised another error: " + e.description());
        }
        return 0;
    }
    const std::string written = bag.ToText();
    control::PropertyBag again;
    if (!fuzzing::Attempt([&] { again = control::PropertyBag::FromText(written); }) ||
        !(again == bag)) {
        fuzzing::Fail("the text a bag writes does not read back as the same bag");
    }
    // Loading takes a value or the default for every name; it never fails.
    control::PropExchange load = control::PropExchange::Loading(bag);
    load.ExchangeVersion({1, 0});
    for (const auto& [name, value] : bag.Entries()) {
        double number = 0.0;
        std::int32_t whole = 0;
        load.ExchangeDouble(name, number, 1.0);
        load.ExchangeInt32(name, whole, 1);
    }
    return 0;
}
