// Reads samples from a file descriptor on a thread of its own, so that the
// window stays responsive however fast (or slowly) the input comes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sample_inbox.hpp"
#include "sample_processor.hpp"
#include <recording/lines.hpp>

namespace pendraview {
class ForceConversion;
class TareControl;
} // namespace pendraview

namespace pendraview {

class SampleStream {
public:
    // Lines longer than the recording format's longest line are reported and skipped.
    static constexpr std::size_t kMaxLine = recording::kLongestLine;

    struct Options {
        // Read from here; the stream closes it when it is done.
        int fd = -1;
        // How messages name the input: a file name, or "stdin".
        std::string name;
        // Samples per second for a replay; 0 reads as fast as the input comes.
        double replayRate = 0.0;
        // Gauge voltages in, converted here; null: forces and torques in.
        ForceConversion* conversion = nullptr;
        // How voltages come: text lines, or binary little-endian values.
        enum class Format { Text, F64, F32 };
        Format format = Format::Text;
        // Voltages: the first column is a time column (in seconds for
        // binary input), whatever a header says.
        bool timeColumn = false;
        // Binary voltages: values per sample, the time not counted; 0 for
        // the calibration's default.
        std::size_t channels = 0;
        // Tare with the mean of the first so many samples; 0: none.
        std::size_t biasRows = 0;
        // The chart's samples per second of an input without times, for
        // the time a tare is in force since.
        double chartRate = 0.0;
        // Tares asked for while reading; may be null.
        TareControl* tare = nullptr;
    };
    // report gets each message about the input, one line of text without a
    // line end, on the reading thread.
    using Reporter = std::function<void(const std::string&)>;

    SampleStream(Options options, SampleInbox& inbox, Reporter report);
    ~SampleStream();
    SampleStream(const SampleStream&) = delete;
    SampleStream& operator=(const SampleStream&) = delete;

    void Start();
    // Stops reading, even while waiting for input, and waits for the thread.
    void Stop();

private:
    void Run();
    // Reads binary voltages to the end of the input.
    void RunBinary(SampleProcessor& processor, std::vector<Sample>& batch);
    // Hands on the samples gathered; stops the reading when the window is gone.
    void Flush(std::vector<Sample>& batch);
    // One sample read: paced for a replay, then processed into batch; false
    // when stopped while waiting.
    using Refused = std::function<void(const SampleProcessor::Refusal&)>;
    bool Emit(Sample sample, std::span<const double> raw, SampleProcessor& processor,
              std::vector<Sample>& batch, const Refused& refused);
    // Waits until fd can be read or Stop is called; false when stopped.
    // timeoutMs < 0 waits without a time limit; with a limit, true also on
    // the time running out.
    bool Wait(int fd, int timeoutMs);

    Options options_;
    SampleInbox& inbox_;
    Reporter report_;
    std::thread thread_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    // The reading's start, the latest read, and the samples read so far (for a replay).
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point now_;
    std::uint64_t count_ = 0;
    // The voltages of the samples gathered, channels_ per sample (voltages in).
    std::vector<double> volts_;
    std::size_t channels_ = 0;
};

} // namespace pendraview
