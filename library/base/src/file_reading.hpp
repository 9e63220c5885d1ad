// Reading the attributes of a calibration file while keeping track of which
// one the load is working on, so that a failure can name its element, line,
// attribute and value; each number comes back with the text it was read from.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <veltrox/calibration_description.hpp>

#include "xmldoc/document.hpp"

namespace veltrox {

class FileReading {
public:
    explicit FileReading(std::string path = {}) : path_(std::move(path)) {}

    // mdlPublic::ReadAttribute, the attribute becoming the one worked on.
    // problem says what is wrong with the text when the step after the read
    // fails ("not a date"); empty when nothing checks it.
    std::string Text(const xmldoc::Node& element, std::string_view name, bool required,
                     std::string_view defaultValue, std::string problem = {});
    // The attribute read as a number by the lenient rule, with its text.
    NumberText Number(const xmldoc::Node& element, std::string_view name, bool required,
                      std::string_view defaultValue, std::string problem = {});
    // A required number-list attribute: values as ParseNumberList gives them
    // (one 0 after the numbers), the texts in the result.
    NumberListText NumberList(const xmldoc::Node& element, std::string_view name,
                              std::vector<double>& values);
    // Makes an attribute read earlier the one the next step works on.
    void Focus(const xmldoc::Node& element, std::string_view name, std::string value,
               std::string problem);

    // The cause of a failure raised while the current attribute was worked
    // on; description (the error's own) stands in for a problem not foreseen.
    LoadFailure Failure(std::string_view description) const;
    // The cause of a failure of the document as a whole (it did not parse).
    LoadFailure DocumentFailure(const xmldoc::LoadError& error) const;
    // The cause of a failure of element itself (no attribute involved).
    LoadFailure ElementFailure(const xmldoc::Node& element, std::string problem) const;

private:
    void Start(const xmldoc::Node& element, std::string_view name);

    std::string path_;
    LoadFailure current_;
};

} // namespace veltrox
