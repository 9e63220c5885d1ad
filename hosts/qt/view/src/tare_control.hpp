// Taring while the samples come: the window asks (tare with the mean of the
// next N samples, or take the tare away), the thread that reads the input
// carries it out between two samples and says what is in force.  Shared by
// the two threads; every member is safe to call from either.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace pendraview {

struct TareStatus {
    enum class State {
        None,       // no tare in force
        Collecting, // gathering the samples of a tare (an earlier one stays in force meanwhile)
        InForce,    // samples are shown less the tare
    };
    State state = State::None;
    // Collecting: gathered so far and asked for.
    std::size_t gathered = 0;
    std::size_t wanted = 0;
    // InForce: the samples it is the mean of, and the chart time of the
    // last of them (seconds, or a sample number when the chart counts samples).
    std::size_t samples = 0;
    double since = 0.0;
    // Whether a tare was in force when the current collection started.
    bool earlier = false;
    // The tare in force: the mean voltages (voltages in) or the mean forces
    // and torques (forces in); empty while there is none.
    std::vector<double> bias;
    // Counts every change, so that a reader sees that something changed.
    std::uint64_t serial = 0;
    // Which tare is in force: 0 at the start (none), then one more for each
    // tare made or taken away.
    std::uint64_t number = 0;
};

class TareControl {
public:
    // Window side.
    void RequestTare(std::size_t samples);
    void RequestUntare();
    TareStatus Status() const;
    // The bias of tare number (TareStatus::number; empty: none).
    std::vector<double> BiasOf(std::uint64_t number) const;

    // Reading side: the request waiting, if any, taken away.
    struct Request {
        bool untare = false;
        std::size_t samples = 0;
    };
    std::optional<Request> TakeRequest();
    void SetStatus(TareStatus status);

private:
    mutable std::mutex mutex_;
    std::optional<Request> request_;
    std::atomic<bool> pending_{false}; // asked without the lock at every sample
    TareStatus status_;
    // The bias of every tare so far, by number.
    std::vector<std::vector<double>> biases_{std::vector<double>{}};
};

} // namespace pendraview
