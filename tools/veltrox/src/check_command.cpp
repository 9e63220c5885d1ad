// veltrox check: loads a calibration file and reports, before any conversion
// is tried, what would make a later conversion fail or mislead.  Each
// finding names its calibration and axis or gauge.  What the file holds comes
// from the library alone (its members and its description of what it read),
// so a finding is about the very values conversions use.  The exit status is
// 1 when a conversion would fail or mislead: a value the conversion needs is
// missing or unusable, or a number's text is not exactly a number, so that
// the library reads it as something the file does not say.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_error.hpp"
#include "commands.hpp"
#include "loose_numbers.hpp"
#include "number_text.hpp"
#include "sensor_setup.hpp"
#include <automation/error.hpp>
#include <automation/variant.hpp>

namespace veltrox_cli {
namespace {

// How a finding counts: an error (a conversion would fail, or use a number
// the file does not write) or a warning (the format's rules fill something
// in, or leave something out, as documented).
enum class Severity { Fails, Misleads, Warning };

struct Finding {
    Severity severity;
    std::string where;
    std::string what;
};

// Every number of the file whose text the library does not read as written
// misleads, whatever it feeds.
void addLooseNumbers(const std::vector<LooseNumber>& numbers, std::vector<Finding>& findings) {
    for (const LooseNumber& n : numbers) {
        findings.push_back({Severity::Misleads, n.where, describeForCheck(n)});
    }
}

class Checker {
public:
    Checker(veltrox::Calibration& cal, std::size_t gauges)
        : cal_(cal), file_(cal.Description()), gauges_(gauges), where_(calibrationName(cal)) {}

    std::vector<Finding> run() {
        addLooseNumbers(looseCalibrationNumbers(cal_), findings_);
        checkUnits();
        checkAxes();
        checkTransforms();
        checkCompensation();
        checkConversion();
        return std::move(findings_);
    }

private:
    void add(bool fails, const std::string& where, const std::string& what) {
        findings_.push_back({fails ? Severity::Fails : Severity::Warning, where, what});
    }

    void checkUnits() {
        if (cal_.ForceUnits().empty()) {
            add(true, where_, "no force units: conversions fail unless --force-units is given");
        }
        if (cal_.TorqueUnits().empty()) {
            add(true, where_, "no torque units: conversions fail unless --torque-units is given");
        }
        if (cal_.NumAxes() == 6 && cal_.DistUnits().empty()) {
            add(true, where_,
                "no distance units: the working matrix of a six-axis calibration needs them");
        }
    }

    void checkAxes() {
        if (cal_.NumAxes() == 0) {
            add(true, where_, "no axes");
        }
        for (const veltrox::AxisDescription& axis : file_.axes) {
            const std::string at = where_ + ", axis " + axis.name;
            if (axis.scale.value == 0.0) {
                add(true, at, "scale is 0");
            }
            // The library stores one 0 more than the list holds.
            const std::size_t listed = axis.values.items.size();
            const std::string counts =
                std::to_string(listed) + " values for " + std::to_string(gauges_) + " gauges";
            if (listed + 1 < gauges_) {
                add(true, at, counts);
            } else if (listed + 1 == gauges_) {
                add(false, at, counts + ": gauge " + std::to_string(gauges_ - 1) + " counts as 0");
            } else if (listed > gauges_) {
                add(false, at,
                    counts + ": the last " + std::to_string(listed - gauges_) + " are ignored");
            }
            if (!(axis.max.value > 0.0)) {
                add(false, at, "rated load " + numberText(axis.max.value) + " is not positive");
            }
        }
    }

    void checkTransforms() {
        const bool builtIn =
            std::any_of(file_.basicTransforms.begin(), file_.basicTransforms.end(),
                        [](const veltrox::BasicTransformDescription& t) { return t.builtIn(); });
        if (builtIn && cal_.NumAxes() != 6) {
            add(false, where_,
                "built-in transforms are ignored: the calibration has " +
                    std::to_string(cal_.NumAxes()) + " axes, not 6");
        }
    }

    void checkCompensation() {
        if (!cal_.TempCompAvailable()) {
            return;
        }
        for (const bool bias : {true, false}) {
            const char* kind = bias ? "bias" : "gain";
            std::vector<std::size_t> missing;
            for (std::size_t g = 0; g < gauges_; ++g) {
                try {
                    const auto index = static_cast<std::int16_t>(g);
                    (void)(bias ? cal_.BiasSlopes(index) : cal_.GainSlopes(index));
                } catch (const automation::Error&) {
                    missing.push_back(g);
                }
            }
            if (!missing.empty()) {
                std::string list;
                for (std::size_t g : missing) {
                    list += (list.empty() ? "" : ", ") + std::to_string(g);
                }
                add(true, where_ + ", gauge" + (missing.size() > 1 ? "s " : " ") + list,
                    std::string(kind) + " slope missing: compensated conversions fail");
                continue;
            }
            const std::optional<veltrox::NumberListText>& listed =
                bias ? file_.biasSlopes : file_.gainSlopes;
            if (listed && listed->items.size() + 1 == gauges_) {
                add(false, where_ + ", gauge " + std::to_string(gauges_ - 1),
                    std::string(kind) + " slope missing: it counts as 0");
            }
        }
    }

    // What the checks above may miss: build the working matrix and convert
    // one unloaded sample, as a conversion would.
    void checkConversion() {
        try {
            cal_.GetMatrix();
            std::vector<double> volts(std::max<std::size_t>(gauges_, 6) + 1, 0.0);
            if (cal_.TempCompAvailable()) {
                volts.back() = cal_.Thermistor();
            }
            std::vector<double> out(static_cast<std::size_t>(cal_.NumAxes()));
            cal_.ConvertToFT(volts, out);
        } catch (const automation::Error& e) {
            const bool explained =
                std::any_of(findings_.begin(), findings_.end(),
                            [](const Finding& f) { return f.severity == Severity::Fails; });
            if (!explained) {
                add(true, where_, "a conversion fails: " + describe(e));
            }
        }
    }

    veltrox::Calibration& cal_;
    const veltrox::CalibrationDescription& file_;
    std::size_t gauges_;
    std::string where_;
    std::vector<Finding> findings_;
};

} // namespace

void addCheckCommand(CLI::App& app, int& status) {
    auto file = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand(
        "check", "Report what in a calibration file would make conversions fail or mislead");
    cmd->add_option("calibration-file", *file, "The sensor's calibration file (XML)")
        ->required()
        ->check(CLI::ExistingFile);
    cmd->footer("Exit status: 0 when every calibration converts as its file reads (warnings may "
                "remain: what the format's rules fill in or leave out); 1 when a conversion would "
                "fail or mislead (a number whose text is not exactly a number, so that it is "
                "read as something the file does not say), or the file does not load.");
    cmd->callback([file, &status] {
        auto sensor = automation::make<veltrox::FTSensor>();
        try {
            sensor->LetCalFilePath(*file);
        } catch (const automation::Error& e) {
            std::cout << "error: " << *file << " does not load: " << describe(e) << "\n";
            if (const auto& cause = sensor->LoadFailureCause()) {
                std::cout << "error: " << describeCause(*cause) << "\n";
            }
            std::cout.flush();
            status = 1;
            return;
        }
        const auto calibrations = sensor->Calibrations();
        const std::size_t gauges = static_cast<std::size_t>(std::max(sensor->NumChannels() - 1, 0));
        std::vector<Finding> findings;
        addLooseNumbers(looseSensorNumbers(*sensor), findings);
        for (std::int32_t i = 1; i <= static_cast<std::int32_t>(calibrations->Count()); ++i) {
            Checker checker(*calibrations->Item(i), gauges);
            for (Finding& f : checker.run()) {
                findings.push_back(std::move(f));
            }
        }
        if (calibrations->Count() == 0) {
            findings.push_back({Severity::Warning, "sensor", "the file holds no calibration"});
        }
        std::size_t errors = 0;
        std::size_t warnings = 0;
        for (const Finding& f : findings) {
            const bool error = f.severity != Severity::Warning;
            std::cout << (error ? "error: " : "warning: ") << f.where << ": " << f.what << "\n";
            (error ? errors : warnings) += 1;
        }
        std::cout << *file << ": " << static_cast<long>(calibrations->Count()) << " calibration"
                  << (calibrations->Count() == 1 ? "" : "s") << ", " << errors << " error"
                  << (errors == 1 ? "" : "s") << ", " << warnings << " warning"
                  << (warnings == 1 ? "" : "s") << "\n";
        std::cout.flush();
        status = errors > 0 || !std::cout ? 1 : 0;
    });
}

} // namespace veltrox_cli
