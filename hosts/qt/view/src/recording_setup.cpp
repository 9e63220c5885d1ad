/*
 * Turns what is known of a sample source into the Setup a Recorder is built from, and works out
 * the times to store for a batch of samples.
 */
#include "recording_setup.hpp"

#include <cmath>
#include <string>

#include "setup_record.hpp"

namespace pendraview {

Recorder::Setup RecordingSetup(const RecordingSource& source) {
    Recorder::Setup setup;
    setup.forceUnit = source.layout.forceUnit;
    setup.torqueUnit = source.layout.torqueUnit;
    // The same test as in RecordingTimes, which gives no times exactly when this is false: change
    // both together.
    setup.times = source.timed || source.rate > 0.0;
    if (source.gauges > 0) {
        // With 6 gauges and 7 channels the columns are g0 to g5, then thermistor.
        for (std::size_t g = 0; g < source.channels; ++g) {
            setup.voltageColumns.push_back(g < source.gauges ? "g" + std::to_string(g)
                                                             : "thermistor");
        }
    }
    setup.root = source.root;
    if (source.gauges == 0) {
        setup.root.texts.emplace_back(veltrox_cli::kForceUnitsAttribute, source.layout.forceUnit);
        setup.root.texts.emplace_back(veltrox_cli::kTorqueUnitsAttribute, source.layout.torqueUnit);
    }
    setup.biasAttribute = source.gauges > 0 ? veltrox_cli::kBiasAttribute : "bias_forces";
    setup.bias = source.bias;
    setup.biasOf = source.biasOf;
    // Recorder::WriteTares replaces this value if the first recorded sample's tare has another
    // bias.
    setup.root.numbers.emplace_back(setup.biasAttribute, source.bias);
    if (source.rate > 0.0) {
        // Every sample that arrives is kept: the stored rate is the input's.
        setup.root.numbers.push_back({veltrox_cli::kRateAttribute, {source.rate}});
        setup.root.numbers.push_back({veltrox_cli::kInputRateAttribute, {source.rate}});
    }
    setup.inputs = source.inputs;
    return setup;
}

void RecordingTimes(const std::vector<Sample>& samples, std::uint64_t seen, bool timed, double rate,
                    std::vector<double>& times) {
    times.clear();
    if (!timed && !(rate > 0.0)) {
        return;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        // A sample without its own time is placed by its count: with seen 100 and rate 50, the
        // first gets 100 / 50 = 2 seconds.
        times.push_back(!std::isnan(s.time) ? s.time : static_cast<double>(seen + i) / rate);
    }
}

} // namespace pendraview
