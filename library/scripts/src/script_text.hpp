// The text of a script file: values written so that they replay unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrox::scripts {

// UTF-8 text escaped for element content: & < > and the carriage return
// (which a reader would otherwise turn into a line feed).  nullopt when the
// text is not well-formed UTF-8 or holds a character that an XML 1.0 document
// cannot carry in any form (a control character other than tab, line feed
// and carriage return, U+FFFE, U+FFFF).
std::optional<std::string> EscapeText(std::string_view text);
// The same for a double-quoted attribute value, where the double quote, the
// tab and the line feed are escaped as well (a reader turns raw ones into
// spaces).
std::optional<std::string> EscapeAttribute(std::string_view text);

// A transform value as the script writes it (at most 15 significant digits,
// full stop as decimal separator); nullopt when the text would not read back
// as that value (an infinity, a NaN, a magnitude whose 15-digit form lies
// beyond the largest double).
std::optional<std::string> ValueText(double value);

} // namespace veltrox::scripts
