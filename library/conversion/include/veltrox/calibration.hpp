// One calibration of the transducer: its stored data (axes, units, built-in
// transforms, temperature-compensation data, output description), the
// caller's settings and the conversion state (bias and cached working matrix).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <automation/dispatch.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration_description.hpp>
#include <veltrox/matrix.hpp>
#include <veltrox/prepared_conversion.hpp>
#include <veltrox/tool_transforms.hpp>
#include <veltrox/veltrox.h>

namespace veltrox {

class Axes;
class CalibrationInternals;

class VELTROX_API Calibration final : public automation::DispatchObject<Calibration> {
public:
    static const automation::InterfaceDesc& Interface();

    Calibration();

    // ---- Conversion and bias ----------------------------------------------
    // Empty unit arguments stand for the current ForceUnits / TorqueUnits.
    automation::Variant ConvertToFT(const automation::Variant& voltages,
                                    std::string_view forceUnits = {},
                                    std::string_view torqueUnits = {});
    // The same conversion for hosts that hold their samples as doubles: reads
    // voltages (at least 6, or 7 with temperature compensation on) and writes
    // NumAxes() results into out, which must hold exactly that many (else
    // errUnknown "Internal error: Invalid procedure call or argument").  No
    // allocation while the cache is valid.  A NaN or an infinity among the
    // values used fails as an invalid operation; after a failure the contents
    // of out are unspecified.
    void ConvertToFT(std::span<const double> voltages, std::span<double> out,
                     std::string_view forceUnits = {}, std::string_view torqueUnits = {});
    // samples rows of channelsPerSample voltages, row by row, into samples rows
    // of NumAxes() results; each row exactly as the per-sample conversion, bit
    // for bit.  voltages holds a whole number of rows and out exactly
    // samples × NumAxes() values.  An error of a row's own values names the
    // first such row after its description, counted from 0 ("... (row 12)");
    // errors of the steps all rows share (units, matrix, bias) name none.
    // Rows before the named one hold their results, the others are unspecified.
    void ConvertBatch(std::span<const double> voltages, std::size_t channelsPerSample,
                      std::span<double> out, std::string_view forceUnits = {},
                      std::string_view torqueUnits = {});
    // The same on up to threads threads (0: one per hardware thread), each
    // taking a run of consecutive rows: every row gets exactly the bits of a
    // one-thread conversion, and a failure names the same row.  Small batches
    // use fewer threads.  The rows other than the first are converted through
    // a prepared conversion, so the other threads never touch the
    // calibration; the calibration itself must still not be used from another
    // thread during the call.
    void ConvertBatch(std::span<const double> voltages, std::size_t channelsPerSample,
                      std::span<double> out, std::string_view forceUnits,
                      std::string_view torqueUnits, unsigned threads);
    // A snapshot of the conversion for the given units (empty: the current
    // ForceUnits / TorqueUnits): the working matrix (the cached one when the
    // cache serves these units, as ConvertToFT would use it), the stored bias
    // as ConvertToFT applies it, the compensation setting and data.  Reads the
    // calibration and changes nothing in it, the cache included, so any
    // number of threads may prepare from a calibration that none of them
    // changes.  Raises the errors ConvertToFT raises for the steps every
    // sample shares, in its order (compensating the stored bias, the bias
    // count, the units and the matrix).
    automation::ComPtr<PreparedConversion> Prepare(std::string_view forceUnits = {},
                                                   std::string_view torqueUnits = {}) const;
    automation::Variant GetMatrix(std::string_view forceUnits = {},
                                  std::string_view torqueUnits = {});
    void Bias(const automation::Variant& voltages);
    void ClearBias();

    // ---- Settings and stored data -----------------------------------------
    automation::Date CalDate() const;
    std::string ForceUnits() const;
    void LetForceUnits(std::string_view units);
    std::string TorqueUnits() const;
    void LetTorqueUnits(std::string_view units);
    std::string DistUnits() const;
    void LetDistUnits(std::string_view units);
    std::string AngleUnits() const;
    void LetAngleUnits(std::string_view units);
    std::string PartNumber() const;
    std::int16_t Index() const;
    // Raises errNoTTAllowed unless the calibration has exactly six axes; every
    // successful read marks the working matrix dirty.
    automation::ComPtr<veltrox::ToolTransforms> ToolTransforms();
    bool TempCompAvailable() const;
    bool TempCompEnabled() const;
    void LetTempCompEnabled(bool enabled);
    double BiasSlopes(std::int16_t index) const;
    double GainSlopes(std::int16_t index) const;
    double Thermistor() const;
    void ResetDefaults();
    std::string AxisName(const automation::Variant& index);
    std::int16_t NumAxes();
    double AxisMaxLoad(const automation::Variant& index);
    std::string OutputMode() const;
    double OutputRange() const;
    bool OutputBipolar() const;

    // What the calibration file says of this calibration, as the library
    // read it: each number with its text, the axes' divisors and coefficient
    // lists, the built-in transforms, the slope lists.  Fixed by the load.
    const CalibrationDescription& Description() const noexcept { return description_; }

    // The Calibration behind an interface pointer a host holds; null when the
    // object is not a Calibration of this library, whatever identifiers it
    // answers to.
    static automation::ComPtr<Calibration> FromDispatch(IDispatch* object);

private:
    friend class automation::DispatchObject<Calibration>;
    // The library's own operations on a calibration (loading, the collection's
    // and the sensor's setters, the steps of the conversion) and what the
    // tests look at.
    friend class CalibrationInternals;
    ~Calibration() override;

    Matrix GetCalMatrix() const;
    double TorquePerForceDist() const;
    Matrix BuildWorkingMatrix(std::string_view forceUnits, std::string_view torqueUnits) const;
    // Corrects v (gauge values followed by the thermistor reading) in place.
    void CompensateTemperature(std::span<double> v) const;
    // What QueryInterface gives for the private identifier that FromDispatch
    // asks for: a record that starts with the address of a key of this
    // library, then the Calibration.
    struct IdentityRecord {
        const void* key;
        Calibration* self;
    };
    void* otherInterface(const automation::Guid& iid) noexcept override;

    // The matrix step of ConvertToFT: the cached matrix for (f, t), rebuilt when stale.
    const Matrix& CachedWorkingMatrix(std::string_view forceUnits, std::string_view torqueUnits);
    // True when the cached matrix serves (f, t): not dirty and built for
    // exactly these names (compared here, inline: this runs once per sample).
    bool MatrixCacheValid(std::string_view forceUnits,
                          std::string_view torqueUnits) const noexcept {
        return !matrixDirty_ && SameName(matrixForceUnits_, forceUnits) &&
               SameName(matrixTorqueUnits_, torqueUnits);
    }
    // Exact comparison of two short names without a library call.
    static bool SameName(std::string_view a, std::string_view b) noexcept {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }
    // The one conversion path behind both ConvertToFT overloads and ConvertBatch:
    // samples rows of channels values in, samples rows of NumAxes() results out
    // (outLength values).  With rowsInErrors, an error raised by a row's own
    // data carries " (row r)" after its description.  threads as ConvertBatch
    // takes it.
    void ConvertSamples(const double* voltages, std::size_t samples, std::size_t channels,
                        double* out, std::size_t outLength, std::string_view forceUnits,
                        std::string_view torqueUnits, bool rowsInErrors, unsigned threads = 1);
    // ConvertSamples past its checks and its short way for one sample.
    void ConvertSamplesInGeneral(const double* voltages, std::size_t samples, std::size_t channels,
                                 double* out, std::string_view forceUnits,
                                 std::string_view torqueUnits, bool rowsInErrors, unsigned threads);

    // Fields, in the order of the calibration's data model.
    automation::ComPtr<veltrox::Axes> axes_;
    std::int16_t index_ = 0;
    automation::Date calDate_{};
    std::int16_t numGages_ = 0;
    std::string partNumber_;
    double thermistor_ = 0.0;
    std::vector<double> gainSlopes_;
    std::vector<double> biasSlopes_;
    std::string calForceUnits_;
    std::string calTorqueUnits_;
    std::string calDistUnits_;
    std::string calAngleUnits_;
    automation::ComPtr<veltrox::ToolTransforms> basicTransforms_;
    bool tempCompEnabled_ = false;
    bool tempCompAvailable_ = false;
    std::string forceUnits_;
    std::string torqueUnits_;
    std::string distUnits_;
    std::string angleUnits_;
    automation::ComPtr<veltrox::ToolTransforms> toolTransforms_;
    std::vector<double> biasVoltages_{0.0}; // upper bound 0: no bias stored
    std::string outputMode_;
    double outputRange_ = 0.0;
    bool outputBipolar_ = false;
    Matrix workingMatrix_;
    bool matrixDirty_ = true;
    std::string matrixForceUnits_;
    std::string matrixTorqueUnits_;

    // Working space of the per-sample path, kept so that a conversion with a
    // valid cache allocates nothing.
    std::vector<double> scratchVoltages_; // a host's array, read as doubles
    std::vector<double> scratchBias_;     // the compensated copy of the stored bias
    std::vector<double> scratchGauges_;   // one sample, compensated, cut and bias-corrected
    // workingMatrix_ column by column (element (i, j) at j * rows + i), kept
    // with the cache so that the product walks memory in order.
    std::vector<double> workingColumns_;

    IdentityRecord identityRecord_;
    CalibrationDescription description_;
};

} // namespace veltrox
