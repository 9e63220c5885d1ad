// Cuts a byte stream into lines without ever holding more than one line of a
// bounded length, so that a stream without line ends cannot exhaust memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pendraview {

class LineSplitter {
public:
    // Lines longer than limit characters (without the line end) are not kept.
    explicit LineSplitter(std::size_t limit) : limit_(limit) {}

    // Hands each complete line of data to onLine(std::string_view) and each
    // line that was too long to onTooLong(); the rest waits for more data.
    template <class OnLine, class OnTooLong>
    void Feed(std::string_view data, OnLine&& onLine, OnTooLong&& onTooLong);

    // At the end of the stream: the last line when it had no line end.
    template <class OnLine, class OnTooLong>
    void Finish(OnLine&& onLine, OnTooLong&& onTooLong);

    std::size_t Limit() const noexcept { return limit_; }

private:
    std::size_t limit_;
    std::string partial_;
    bool overlong_ = false; // the current line is over the limit: skip to its end
};

template <class OnLine, class OnTooLong>
void LineSplitter::Feed(std::string_view data, OnLine&& onLine, OnTooLong&& onTooLong) {
    while (!data.empty()) {
        const auto end = data.find('\n');
        const auto piece = data.substr(0, end);
        if (!overlong_) {
            if (partial_.size() + piece.size() > limit_) {
                overlong_ = true;
                partial_.clear();
            } else if (end != std::string_view::npos && partial_.empty()) {
                onLine(piece); // the common case: a whole line in one read, no copy
            } else {
                partial_.append(piece);
            }
        }
        if (end == std::string_view::npos) {
            return;
        }
        if (overlong_) {
            onTooLong();
        } else if (!partial_.empty()) {
            onLine(std::string_view(partial_));
        }
        partial_.clear();
        overlong_ = false;
        data.remove_prefix(end + 1);
    }
}

template <class OnLine, class OnTooLong>
void LineSplitter::Finish(OnLine&& onLine, OnTooLong&& onTooLong) {
    if (overlong_) {
        onTooLong();
    } else if (!partial_.empty()) {
        onLine(std::string_view(partial_));
    }
    partial_.clear();
    overlong_ = false;
}

} // namespace pendraview
