// Batch conversion: many samples laid out row by row, each converted exactly
// as ConvertToFT converts it on its own (the same code path, so the results
// are bit for bit the same), for C++ hosts and, through plain C functions,
// for foreign ones: straight from a calibration, or through a prepared
// conversion that many threads share.
#include <limits>
#include <new>
#include <string_view>

#include <automation/com_ptr.hpp>
#include <automation/error.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/prepared_conversion.hpp>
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
        if (channelsPerSample == 0) {
            raiseLayout("0 channels per sample");
        }
        if (voltages.size() % channelsPerSample != 0) {
            raiseLayout(notWholeSamples(voltages.size(), channelsPerSample));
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

// What a failed call of the C functions reports: the error's number, with
// error filled when the caller gave one.
HRESULT reportFailure(const automation::Error& e, EXCEPINFO* error) {
    automation::fillExcepInfo(e, error);
    return e.scode();
}

// Runs body, which returns S_OK or a failure of its own, and reports what it raises.
template <class Body>
HRESULT reportingFailures(EXCEPINFO* error, Body&& body) noexcept {
    try {
        return body();
    } catch (const automation::Error& e) {
        return reportFailure(e, error);
    } catch (const std::bad_alloc&) {
        return reportFailure(automation::runtimeError(automation::RuntimeError::OutOfMemory),
                             error);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The values samples rows of channelsPerSample take; the run time's overflow,
// translated as the guarded operations translate it, when no buffer could
// hold them (the layout does not fit).
std::size_t valuesInRows(std::size_t samples, std::size_t channelsPerSample) {
    if (channelsPerSample != 0 &&
        samples > std::numeric_limits<size_t>::max() / channelsPerSample) {
        throw automation::translateForeign(
            automation::runtimeError(automation::RuntimeError::Overflow), veltrox::guardPolicy());
    }
    return samples * channelsPerSample;
}

// Refuses a voltages buffer whose length is not samples rows of
// channelsPerSample, with the lengths, translated as the guarded operations
// translate it.
void checkVoltagesLength(std::size_t voltagesLength, std::size_t samples,
                         std::size_t channelsPerSample) {
    std::size_t expected = 0;
    const bool overflows = __builtin_mul_overflow(samples, channelsPerSample, &expected);
    if (overflows || voltagesLength != expected) {
        try {
            veltrox::raiseLayout(
                veltrox::voltagesLayout(voltagesLength, samples, channelsPerSample));
        } catch (const automation::Error& e) {
            throw automation::translateForeign(e, veltrox::guardPolicy());
        }
    }
}

// The C handle is the C++ object itself.
const veltrox::PreparedConversion* snapshotOf(const veltrox_prepared* prepared) {
    return reinterpret_cast<const veltrox::PreparedConversion*>(prepared);
}
veltrox::PreparedConversion* snapshotOf(veltrox_prepared* prepared) {
    return reinterpret_cast<veltrox::PreparedConversion*>(prepared);
}

std::string_view unitsArgument(const char* name) {
    return name ? std::string_view(name) : std::string_view();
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
    return reportingFailures(error, [&]() -> HRESULT {
        automation::ComPtr<veltrox::Calibration> target;
        const HRESULT hr = calibrationOf(calibration, target);
        if (FAILED(hr)) {
            return hr;
        }
        const std::size_t values = valuesInRows(samples, channelsPerSample);
        target->ConvertBatch(std::span<const double>(voltages, values), channelsPerSample,
                             std::span<double>(out, outLength), unitsArgument(forceUnits),
                             unitsArgument(torqueUnits), threads);
        return S_OK;
    });
}

extern "C" HRESULT veltrox_convert_rows(IDispatch* calibration, const double* voltages,
                                        size_t voltagesLength, size_t samples,
                                        size_t channelsPerSample, double* out, size_t outLength,
                                        const char* forceUnits, const char* torqueUnits,
                                        unsigned threads, EXCEPINFO* error) {
    if (error != nullptr) {
        *error = EXCEPINFO{};
    }
    if (calibration == nullptr || (voltagesLength != 0 && voltages == nullptr) ||
        (outLength != 0 && out == nullptr)) {
        return E_POINTER;
    }
    return reportingFailures(error, [&]() -> HRESULT {
        automation::ComPtr<veltrox::Calibration> target;
        const HRESULT hr = calibrationOf(calibration, target);
        if (FAILED(hr)) {
            return hr;
        }
        checkVoltagesLength(voltagesLength, samples, channelsPerSample);
        target->ConvertBatch(std::span<const double>(voltages, voltagesLength), channelsPerSample,
                             std::span<double>(out, outLength), unitsArgument(forceUnits),
                             unitsArgument(torqueUnits), threads);
        return S_OK;
    });
}

extern "C" HRESULT veltrox_prepare(IDispatch* calibration, const char* forceUnits,
                                   const char* torqueUnits, veltrox_prepared** prepared,
                                   EXCEPINFO* error) {
    if (error != nullptr) {
        *error = EXCEPINFO{};
    }
    if (prepared == nullptr) {
        return E_POINTER;
    }
    *prepared = nullptr;
    if (calibration == nullptr) {
        return E_POINTER;
    }
    return reportingFailures(error, [&]() -> HRESULT {
        automation::ComPtr<veltrox::Calibration> target;
        const HRESULT hr = calibrationOf(calibration, target);
        if (FAILED(hr)) {
            return hr;
        }
        automation::ComPtr<veltrox::PreparedConversion> snapshot =
            target->Prepare(unitsArgument(forceUnits), unitsArgument(torqueUnits));
        *prepared = reinterpret_cast<veltrox_prepared*>(snapshot.detach());
        return S_OK;
    });
}

extern "C" HRESULT veltrox_prepared_convert(const veltrox_prepared* prepared,
                                            const double* voltages, size_t samples,
                                            size_t channelsPerSample, double* out, size_t outLength,
                                            unsigned threads, EXCEPINFO* error) {
    if (error != nullptr) {
        *error = EXCEPINFO{};
    }
    if (prepared == nullptr || (samples != 0 && (voltages == nullptr || out == nullptr))) {
        return E_POINTER;
    }
    return reportingFailures(error, [&]() -> HRESULT {
        const std::size_t values = valuesInRows(samples, channelsPerSample);
        snapshotOf(prepared)->ConvertBatch(std::span<const double>(voltages, values),
                                           channelsPerSample, std::span<double>(out, outLength),
                                           threads);
        return S_OK;
    });
}

extern "C" HRESULT veltrox_prepared_convert_rows(const veltrox_prepared* prepared,
                                                 const double* voltages, size_t voltagesLength,
                                                 size_t samples, size_t channelsPerSample,
                                                 double* out, size_t outLength, unsigned threads,
                                                 EXCEPINFO* error) {
    if (error != nullptr) {
        *error = EXCEPINFO{};
    }
    if (prepared == nullptr || (voltagesLength != 0 && voltages == nullptr) ||
        (outLength != 0 && out == nullptr)) {
        return E_POINTER;
    }
    return reportingFailures(error, [&]() -> HRESULT {
        checkVoltagesLength(voltagesLength, samples, channelsPerSample);
        snapshotOf(prepared)->ConvertBatch(std::span<const double>(voltages, voltagesLength),
                                           channelsPerSample, std::span<double>(out, outLength),
                                           threads);
        return S_OK;
    });
}

extern "C" size_t veltrox_prepared_axes(const veltrox_prepared* prepared) {
    return prepared ? snapshotOf(prepared)->Axes() : 0;
}

extern "C" size_t veltrox_prepared_channels(const veltrox_prepared* prepared) {
    return prepared ? snapshotOf(prepared)->ChannelsPerSample() : 0;
}

extern "C" void veltrox_prepared_addref(veltrox_prepared* prepared) {
    if (prepared) {
        snapshotOf(prepared)->AddRef();
    }
}

extern "C" void veltrox_prepared_release(veltrox_prepared* prepared) {
    if (prepared) {
        snapshotOf(prepared)->Release();
    }
}
