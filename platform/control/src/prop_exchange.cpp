/*
 * Carries single values between a control's fields and a property bag, in the direction the mode
 * sets. Numbers pass through the two text helpers, which do not depend on the locale; text that
 * does not parse counts as absent, so a load falls back to the default instead of raising an
 * error. Only saving writes to the bag, and a reset never touches the bag pointer, which is null
 * then.
 */
#include "control/prop_exchange.hpp"

#include <charconv>
#include <string>
#include <system_error>

namespace control {
namespace {

template <class T>
bool readNumber(const std::string* text, T& out) {
    if (!text || text->empty()) {
        return false;
    }
    const char* first = text->data();
    const char* last = first + text->size();
    const auto [end, ec] = std::from_chars(first, last, out);
    // The whole text must be the number: "12" passes, while "12px" stops early and fails, as does
    // a value too large for T.
    return ec == std::errc() && end == last;
}

// The shortest text that reads back as the same number, locale-independent.
template <class T>
std::string writeNumber(T value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

PersistVersion PropExchange::ExchangeVersion(PersistVersion current) {
    switch (mode_) {
    case Mode::Save:
        bag_->Write(kVersionName,
                    std::to_string(current.major) + "." + std::to_string(current.minor));
        return current;
    case Mode::Reset:
        return current;
    case Mode::Load:
        break;
    }
    const std::string* text = bag_->Read(kVersionName);
    if (!text) {
        return current;
    }
    const std::size_t dot = text->find('.');
    const std::string majorText = text->substr(0, dot);
    // "2.5" splits into 2 and 5. Without a dot the minor text is empty, which fails to parse, so
    // "2" yields current; "1.2.3" does too, as its minor text is "2.3".
    const std::string minorText = dot == std::string::npos ? "" : text->substr(dot + 1);
    PersistVersion stored;
    if (!readNumber(&majorText, stored.major) || !readNumber(&minorText, stored.minor)) {
        return current;
    }
    return stored;
}

namespace {

// Saves value under name, resets it to its default, or loads it (the default
// when the bag has no number under name); true when the value was stored.
template <class T>
bool exchangeNumber(PropExchange::Mode mode, PropertyBag* bag, std::string_view name, T& value,
                    T defaultValue) {
    switch (mode) {
    case PropExchange::Mode::Save:
        bag->Write(name, writeNumber(value));
        return true;
    case PropExchange::Mode::Reset:
        value = defaultValue;
        return false;
    case PropExchange::Mode::Load:
        break;
    }
    // Parsed into a local because readNumber can fail after setting its output: "12px" leaves 12
    // behind, which must not reach the control.
    T stored{};
    const bool found = readNumber(bag->Read(name), stored);
    value = found ? stored : defaultValue;
    return found;
}

} // namespace

bool PropExchange::ExchangeDouble(std::string_view name, double& value, double defaultValue) {
    return exchangeNumber(mode_, bag_, name, value, defaultValue);
}

bool PropExchange::ExchangeInt32(std::string_view name, std::int32_t& value,
                                 std::int32_t defaultValue) {
    return exchangeNumber(mode_, bag_, name, value, defaultValue);
}

} // namespace control
