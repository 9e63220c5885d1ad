// Batch conversion: many samples laid out row by row, each converted exactly
// as ConvertToFT converts it on its own (the same code path, so the results
// are bit for bit the same), for C++ hosts and, through a plain C function,
// for foreign ones.
#include <limits>
#include <new>
#include <string_view>

#include <automation/com_ptr.hpp>
#include <automation/error.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/veltrox_batch.h>

#include "axes.hpp"
#include "errors.hpp"
#include "identifiers.hpp"

namespace veltrox {

// Guarded like ConvertToFT.  An error raised by a row's own values carries
// " (row r)" after its description, r counted from 0; errors of the steps all
// rows share (units, working matrix, stored bias) name no row.
void Calibration::ConvertBatch(std::span<const double> voltages, std::size_t channelsPerSample,
                               std::span<double> out, std::string_view forceUnits,
                               std::string_view torqueUnits) {
    ConvertBatch(voltages, channelsPerSample, out, forceUnits, torqueUnits, 1);
}

void Calibration::ConvertBatch(std::span<const double> voltages, std::size_t channelsPerSample,
                               std::span<double> out, std::string_view forceUnits,
                               std::string_view torqueUnits, unsigned threads) {
    const std::string_view f = forceUnits.empty() ? std::string_view(forceUnits_) : forceUnits;
    const std::string_view t = torqueUnits.empty() ? std::string_view(torqueUnits_) : torqueUnits;
    Guard([&] {
        if (channelsPerSample == 0 || voltages.size() % channelsPerSample != 0) {
            automation::raise(automation::RuntimeError::InvalidProcedureCall);
        }
        ConvertSamples(voltages.data(), voltages.size() / channelsPerSample, channelsPerSample,
                       out.data(), out.size(), f, t, true, threads);
    });
}

} // namespace veltrox

namespace {

// The C++ object behind a host's IDispatch*: only a live Calibration of this
// library is accepted, whatever identifiers another object answers to.
HRESULT calibrationOf(IDispatch* object, automation::ComPtr<veltrox::Calibration>& out) {
    out = veltrox::Calibration::FromDispatch(object);
    return out ? S_OK : E_NOINTERFACE;
}

} // namespace

extern "C" HRESULT veltrox_convert_batch(IDispatch* calibration, const double* voltages,
                                         size_t samples, size_t channelsPerSample, double* out,
                                         size_t outLength, const char* forceUnits,
                                         const char* torqueUnits, EXCEPINFO* error) {
    return veltrox_convert_batch_threads(calibration, voltages, samples, channelsPerSample, out,
                                         outLength, forceUnits, torqueUnits, 1, error);
}

extern "C" HRESULT veltrox_convert_batch_threads(IDispatch* calibration, const double* voltages,
                                                 size_t samples, size_t channelsPerSample,
                                                 double* out, size_t outLength,
                                                 const char* forceUnits, const char* torqueUnits,
                                                 unsigned threads, EXCEPINFO* error) {
    if (error != nullptr) {
        *error = EXCEPINFO{};
    }
    if (calibration == nullptr || (samples != 0 && (voltages == nullptr || out == nullptr))) {
        return E_POINTER;
    }
    try {
        automation::ComPtr<veltrox::Calibration> target;
        const HRESULT hr = calibrationOf(calibration, target);
        if (FAILED(hr)) {
            return hr;
        }
        if (channelsPerSample != 0 &&
            samples > std::numeric_limits<size_t>::max() / channelsPerSample) {
            // No buffer can hold that many values: the layout does not fit.
            throw automation::translateForeign(
                automation::runtimeError(automation::RuntimeError::Overflow),
                veltrox::guardPolicy());
        }
        target->ConvertBatch(std::span<const double>(voltages, samples * channelsPerSample),
                             channelsPerSample, std::span<double>(out, outLength),
                             forceUnits ? std::string_view(forceUnits) : std::string_view(),
                             torqueUnits ? std::string_view(torqueUnits) : std::string_view(),
                             threads);
        return S_OK;
    } catch (const automation::Error& e) {
        automation::fillExcepInfo(e, error);
        return e.scode();
    } catch (const std::bad_alloc&) {
        const automation::Error e = automation::runtimeError(automation::RuntimeError::OutOfMemory);
        automation::fillExcepInfo(e, error);
        return e.scode();
    } catch (...) {
        return E_UNEXPECTED;
    }
}
