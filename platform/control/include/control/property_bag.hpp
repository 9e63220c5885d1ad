// A control's saved state: names with text values, in the order they were
// written, and a text form that a host keeps wherever it likes (a file, a
// form description, a settings entry) and gives back to load the control.
//
// The text form (UTF-8):
//   - lines end with LF; a CR just before the LF is dropped;
//   - empty lines and lines whose first character is '#' are comments;
//   - every other line is `name=value`: the name is everything before the
//     first '=', the value everything after it;
//   - a name is 1 to 255 bytes, does not begin with '#', and holds no '=',
//     no control character and no space at either end; each name occurs once;
//   - in values a backslash begins an escape: \\ \n \r \t stand for a
//     backslash, LF, CR and tab; every other backslash sequence is an error;
//     apart from tab, control characters are written as escapes only;
//   - the whole text is at most kMaxTextBytes long.
// ToText writes one line per entry in order, after a comment line naming the
// form.  Values are text; the property exchange writes numbers in the
// shortest form that reads back to the same double, with a full stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/export.hpp"

namespace control {

class CONTROL_API PropertyBag {
public:
    static constexpr std::size_t kMaxTextBytes = 1u << 20;
    static constexpr std::size_t kMaxNameBytes = 255;

    using Entry = std::pair<std::string, std::string>;

    PropertyBag() = default;

    // Reads the text form.  Text that breaks the rules above raises an
    // automation::Error numbered kBadTextError whose description names the
    // line and the fault; nothing is half read.
    static PropertyBag FromText(std::string_view text);
    std::string ToText() const;

    // Stores value under name, replacing an earlier value in its place.  A
    // name that the text form cannot carry, or text that is not UTF-8, raises
    // an automation::Error numbered kBadNameError or kBadTextError.
    void Write(std::string_view name, std::string_view value);
    // The value stored under name (exact comparison), or null.
    const std::string* Read(std::string_view name) const noexcept;
    bool Remove(std::string_view name);

    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    bool Empty() const noexcept { return entries_.empty(); }

    friend bool operator==(const PropertyBag&, const PropertyBag&) = default;

    // The error numbers (the run time's "Invalid file format" and "Invalid
    // property value") and the source of property bag errors.
    static constexpr std::int32_t kBadTextError = 321;
    static constexpr std::int32_t kBadNameError = 380;
    static constexpr const char* kErrorSource = "Property bag";

private:
    std::vector<Entry> entries_;
};

} // namespace control
