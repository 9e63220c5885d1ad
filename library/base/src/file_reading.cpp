/*
 * Reads attributes while keeping in current_ a record of the one being worked on. Text, Number,
 * NumberList and Focus each restart that record through Start, so when a step throws, the record
 * already describes the attribute at fault and Failure can copy it out. The order of calls
 * therefore matters: Failure speaks of the latest attribute started. DocumentFailure and
 * ElementFailure build their result from the path and their arguments, and leave the record alone.
 */
#include "file_reading.hpp"

#include <utility>

#include "value_reading.hpp"

namespace veltrox {

void FileReading::Start(const xmldoc::Node& element, std::string_view name) {
    // Starting from a fresh record drops the previous attribute's value, which would otherwise
    // show up in a report about a missing one.
    current_ = LoadFailure{};
    current_.path = path_;
    current_.element = element.qualifiedName();
    current_.line = element.line();
    current_.attribute = name;
    // Until the read succeeds, what can go wrong is the attribute's absence.
    current_.problem = "missing; the attribute is required";
}

std::string FileReading::Text(const xmldoc::Node& element, std::string_view name, bool required,
                              std::string_view defaultValue, std::string problem) {
    Start(element, name);
    // Taken from the element itself, so a default is not reported as something the file says: for
    // an absent attribute with default "0", the recorded value stays empty.
    std::optional<std::string> present = element.attribute(name);
    // The new value and problem are stored after this read; if it throws, the record still says
    // the attribute is missing.
    std::string text = mdlPublic::ReadAttribute(element, name, required, defaultValue);
    current_.value = std::move(present);
    current_.problem = std::move(problem);
    return text;
}

NumberText FileReading::Number(const xmldoc::Node& element, std::string_view name, bool required,
                               std::string_view defaultValue, std::string problem) {
    NumberText number;
    // Asked separately because the text alone cannot tell a written value from an identical
    // default.
    number.written = element.attribute(name).has_value();
    number.text = Text(element, name, required, defaultValue, std::move(problem));
    const mdlPublic::NumberReading reading = mdlPublic::ReadNumberExactly(number.text);
    number.value = reading.value;
    number.exact = reading.exact;
    number.line = element.line();
    return number;
}

NumberListText FileReading::NumberList(const xmldoc::Node& element, std::string_view name,
                                       std::vector<double>& values) {
    NumberListText list;
    list.text = Text(element, name, true, "",
                     "too long for the list reader's 16-bit positions: at most 32,766 "
                     "numbers, and at most 32,766 characters without a tab or without a space");
    list.line = element.line();
    // Parsing comes after Text, so an exception here is reported with the length problem set
    // above.
    values = mdlPublic::ParseNumberList(list.text, &list.items);
    for (NumberText& item : list.items) {
        // The items all come from one attribute, so they share its element's line.
        item.line = list.line;
    }
    return list;
}

void FileReading::Focus(const xmldoc::Node& element, std::string_view name, std::string value,
                        std::string problem) {
    // Start must come first, since it clears the value and problem set below. The value is the
    // caller's, not read again from the element.
    Start(element, name);
    current_.value = std::move(value);
    current_.problem = std::move(problem);
}

LoadFailure FileReading::Failure(std::string_view description) const {
    LoadFailure failure = current_;
    // Set again because before the first Start the record has no path.
    failure.path = path_;
    if (failure.problem.empty()) {
        failure.problem = description;
    }
    return failure;
}

LoadFailure FileReading::DocumentFailure(const xmldoc::LoadError& error) const {
    LoadFailure failure;
    failure.path = path_;
    failure.line = error.line;
    failure.column = error.column;
    switch (error.kind) {
    case xmldoc::LoadError::Kind::Unreadable:
    // None shares the unreadable case, so a caller that reports a failure without a specific kind
    // still gets a problem text.
    case xmldoc::LoadError::Kind::None:
        failure.kind = LoadFailure::Kind::Unreadable;
        failure.problem = error.message.empty() ? "cannot be read" : error.message;
        break;
    case xmldoc::LoadError::Kind::Malformed:
        failure.kind = LoadFailure::Kind::Malformed;
        failure.problem = "not well-formed XML: " + error.message;
        break;
    case xmldoc::LoadError::Kind::ExternalReference:
        failure.kind = LoadFailure::Kind::External;
        failure.problem = "a reference to the external entity " + error.message +
                          "; nothing outside the file is read";
        break;
    }
    return failure;
}

// Attribute and value stay unset, as the fault lies with the element; kind keeps LoadFailure's
// default.
LoadFailure FileReading::ElementFailure(const xmldoc::Node& element, std::string problem) const {
    LoadFailure failure;
    failure.path = path_;
    failure.element = element.qualifiedName();
    failure.line = element.line();
    failure.problem = std::move(problem);
    return failure;
}

} // namespace veltrox
