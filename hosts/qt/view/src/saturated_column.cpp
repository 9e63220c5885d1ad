/*
 * Finds the "saturated" column in a recording's header and reads its 0 or 1 from a sample's line.
 * Start has to see the lines first: at the header it builds layout_, a copy of the header's layout
 * cut down to that one column, and sets present_. Read then parses lines against layout_, and does
 * nothing while present_ is false.
 */
#include "saturated_column.hpp"

#include <algorithm>
#include <cctype>

#include <recording/recording.hpp>

namespace pendraview {

namespace {

bool IsSaturated(const std::string& name) {
    constexpr std::string_view kName = "saturated";
    return name.size() == kName.size() &&
           std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

// Any number of value columns: only the names matter here.
SaturatedColumn::SaturatedColumn() : start_(recording::Shape{.widths = {1, 1u << 20}}) {}

void SaturatedColumn::Start(std::string_view line) {
    if (started_) {
        return;
    }
    using Step = recording::StartReader::Step;
    const Step step = start_.feed(line);
    if (step == Step::More) {
        return;
    }
    // Set for a header and for a first sample alike, so later calls return at once.
    started_ = true;
    if (step != Step::Header) {
        return;
    }
    const recording::Layout& header = start_.layout();
    for (std::size_t c = 0; c < header.columns.size(); ++c) {
        // A time column is passed over even if it bears the name, since its slot in target is
        // needed for the time.
        if (IsSaturated(header.columns[c].name) && (!header.time || *header.time != c)) {
            // The header's layout, reading that column alone.
            layout_ = header;
            layout_.values = {c};
            layout_.named = false;
            layout_.positional = false;
            layout_.target.assign(layout_.columnCount, recording::Layout::kIgnored);
            if (layout_.time) {
                layout_.target[*layout_.time] = recording::Layout::kTime;
            }
            layout_.target[c] = 0;
            present_ = true;
            return;
        }
    }
}

std::optional<std::string> SaturatedColumn::Read(std::string_view line, std::uint64_t lineNumber,
                                                 bool& saturated) const {
    if (!present_) {
        return std::nullopt;
    }
    double flag = 0.0;
    const recording::Row row = recording::readRow(line, lineNumber, layout_, &flag);
    if (row.kind == recording::Row::Kind::Refused) {
        return recording::describe(row.problem);
    }
    // 0 and 1 are exact as doubles, so 0.5 or 2 gives the message and leaves saturated as it was.
    if (flag != 0.0 && flag != 1.0) {
        return std::string("saturated must be 0 or 1");
    }
    saturated = flag == 1.0;
    return std::nullopt;
}

} // namespace pendraview
