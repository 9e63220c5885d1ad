/*
 * Keeps named text values in a vector in written order and converts them to and from a line-based
 * text. FromText checks size and encoding for the whole text, then takes it line by line into a
 * local bag, so an error leaves the caller with no partial result. Write applies the same name
 * rules through nameFault, but reports a bad name under a different error number. Lookups compare
 * names in turn, from the first entry.
 */
#include "control/property_bag.hpp"

#include <algorithm>
#include <unordered_set>

#include <automation/error.hpp>

namespace control {
namespace {

constexpr std::string_view kHeader = "# property bag, one name=value per line\n";

[[noreturn]] void fail(std::int32_t number, const std::string& what) {
    throw automation::Error(number, PropertyBag::kErrorSource, what);
}

[[noreturn]] void failAt(std::size_t line, const std::string& what) {
    fail(PropertyBag::kBadTextError, "Line " + std::to_string(line) + ": " + what);
}

bool isControl(unsigned char c) {
    // Taking an unsigned char matters: as a negative signed char, a UTF-8 byte from 0x80 up would
    // pass the first test and be refused.
    return c < 0x20 || c == 0x7f;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte sets how many bytes follow, the smallest code point that needs this
        // length, and the first bits of the code point.
        std::size_t extra = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xe0) == 0xc0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1fu;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0fu;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07u;
        } else {
            // Reached by a continuation byte with no lead before it (0x80 to 0xbf) and by 0xf8 and
            // above.
            return false;
        }
        // The bytes left, lead included, must outnumber extra, or the loop below would read past
        // the end. A three-byte lead with two bytes left gives 2 <= 2 and is refused.
        if (s.size() - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: 0xc3 0xa9 starts as 3 and becomes 3 * 64 + 41
            // = 233, U+00E9.
            cp = (cp << 6) | (cc & 0x3fu);
        }
        // The minimum catches overlong forms: 0xc0 0x80 decodes to 0, below 0x80.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Why name cannot be a name of the text form, or empty when it can.
std::string nameFault(std::string_view name) {
    // Must come first, since front() and back() below need at least one character.
    if (name.empty()) {
        return "the name is empty";
    }
    if (name.size() > PropertyBag::kMaxNameBytes) {
        return "the name is longer than " + std::to_string(PropertyBag::kMaxNameBytes) + " bytes";
    }
    if (name.front() == '#') {
        return "the name begins with '#'";
    }
    if (name.front() == ' ' || name.back() == ' ') {
        return "the name begins or ends with a space";
    }
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return c == '=' || isControl(static_cast<unsigned char>(c)); })) {
        return "the name holds '=' or a control character";
    }
    if (!isUtf8(name)) {
        return "the name is not UTF-8 text";
    }
    return {};
}

void appendEscaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        // The backslash has to be escaped too, or a value holding a backslash followed by n would
        // read back as a line feed.
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
}

// The value of one line, its escapes resolved.
std::string unescape(std::string_view raw, std::size_t line) {
    std::string value;
    // An escape shrinks two bytes to one, so the result is never longer than raw.
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            if (c != '\t' && isControl(static_cast<unsigned char>(c))) {
                failAt(line, "the value holds a control character");
            }
            value += c;
            continue;
        }
        // Steps from the backslash to the character it escapes; the loop's own increment then
        // passes that one.
        if (++i == raw.size()) {
            failAt(line, "the value ends in an unfinished escape");
        }
        switch (raw[i]) {
        case '\\':
            value += '\\';
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case 't':
            value += '\t';
            break;
        default:
            // failAt does not return, so no unknown sequence is kept or dropped silently.
            failAt(line, "unknown escape in the value");
        }
    }
    return value;
}

} // namespace

PropertyBag PropertyBag::FromText(std::string_view text) {
    if (text.size() > kMaxTextBytes) {
        fail(kBadTextError, "The text is longer than " + std::to_string(kMaxTextBytes) + " bytes");
    }
    if (!isUtf8(text)) {
        fail(kBadTextError, "The text is not UTF-8");
    }
    PropertyBag bag;
    std::unordered_set<std::string_view> seen; // views into text
    std::size_t lineNumber = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        ++lineNumber;
        // find gives npos when the last line has no LF; min turns that into the end of the text.
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        std::string_view line = text.substr(begin, end - begin);
        // After an unterminated last line this is one past the size, which ends the loop.
        begin = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Tested after the CR is dropped, so a line holding just CR LF counts as empty. Skipped
        // lines still count in lineNumber, which keeps the line named in an error right.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The first '=' divides the line, so "a=b=c" gives the name "a" and the value "b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            failAt(lineNumber, "expected name=value");
        }
        const std::string_view name = line.substr(0, eq);
        if (const std::string fault = nameFault(name); !fault.empty()) {
            failAt(lineNumber, fault);
        }
        // The set finds a repeated name without searching the entries again for each line.
        if (!seen.insert(name).second) {
            failAt(lineNumber, "the name \"" + std::string(name) + "\" occurs twice");
        }
        // Appended directly rather than through Write: the name has passed nameFault and the set,
        // and the text's encoding is already checked.
        bag.entries_.emplace_back(std::string(name), unescape(line.substr(eq + 1), lineNumber));
    }
    return bag;
}

std::string PropertyBag::ToText() const {
    // The header begins with '#', so FromText skips it when the text is read back.
    std::string out(kHeader);
    for (const auto& [name, value] : entries_) {
        out += name;
        out += '=';
        appendEscaped(out, value);
        out += '\n';
    }
    return out;
}

void PropertyBag::Write(std::string_view name, std::string_view value) {
    // Both checks run before the entries are touched, so a refused call leaves the bag unchanged.
    if (const std::string fault = nameFault(name); !fault.empty()) {
        fail(kBadNameError, "Cannot store \"" + std::string(name) + "\": " + fault);
    }
    if (!isUtf8(value)) {
        fail(kBadTextError, "The value of \"" + std::string(name) + "\" is not UTF-8 text");
    }
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.first == name; });
    if (it != entries_.end()) {
        // Replacing in place keeps the entry's position and keeps names unique, which Read and
        // Remove rely on when they stop at the first match.
        it->second = value;
    } else {
        entries_.emplace_back(std::string(name), std::string(value));
    }
}

const std::string* PropertyBag::Read(std::string_view name) const noexcept {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.first == name; });
    // The pointer leads into the entries vector, so a later Write or Remove can leave it dangling;
    // copy the text to keep it longer.
    return it == entries_.end() ? nullptr : &it->second;
}

bool PropertyBag::Remove(std::string_view name) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.first == name; });
    if (it == entries_.end()) {
        return false;
    }
    // Erasing from the vector moves later entries up, so the rest stay in written order.
    entries_.erase(it);
    return true;
}

} // namespace control
