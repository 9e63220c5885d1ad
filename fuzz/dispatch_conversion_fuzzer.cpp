// ConvertToFT and Bias called through IDispatch::Invoke, as a host calls
// them, with arbitrary arguments: any number of variants of any kind, arrays
// of any element type, shape and bounds, nested arrays and values by
// reference (see variant_tree.hpp).
//
// Input: a byte choosing the calibration and its temperature compensation,
// then the calls, each a byte choosing the member, flags and argument count
// followed by its arguments.  A conversion that succeeds must give one double
// per axis in a one-dimensional array from 0.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "variant_tree.hpp"
#include <automation/com_ptr.hpp>
#include <automation/variant.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/veltrox.h>

namespace {

struct Loaded {
    automation::ComPtr<veltrox::FTSensor> sensor;
    automation::ComPtr<veltrox::Calibration> calibration;
};

Loaded Load(const char* file) {
    Loaded loaded{automation::make<veltrox::FTSensor>(), {}};
    loaded.sensor->LetCalFilePath(fuzzing::ExampleFile(std::string("calibrations/") + file));
    loaded.calibration = loaded.sensor->Calibrations()->Item(1);
    return loaded;
}

void CheckResult(const VARIANT& result, std::int16_t axes) {
    if (result.vt != (VT_ARRAY | VT_R8) || result.parray == nullptr ||
        SafeArrayGetDim(result.parray) != 1) {
        fuzzing::Fail("ConvertToFT succeeded without an array of doubles");
    }
    LONG lower = -1;
    LONG upper = -1;
    SafeArrayGetLBound(result.parray, 1, &lower);
    SafeArrayGetUBound(result.parray, 1, &upper);
    if (lower != 0 || upper != axes - 1) {
        fuzzing::Fail("ConvertToFT gave " + std::to_string(upper - lower + 1) +
                      " results from index " + std::to_string(lower) + " for " +
                      std::to_string(axes) + " axes");
    }
}

void Call(IDispatch* calibration, std::int16_t axes, FuzzedDataProvider& input) {
    const bool convert = input.ConsumeBool();
    const WORD flags = input.ConsumeBool()
                           ? DISPATCH_METHOD
                           : static_cast<WORD>(DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 3);
    fuzzing::VariantTree tree(input, calibration);
    std::vector<VARIANT> args;
    for (std::size_t i = 0; i < count; ++i) {
        args.push_back(tree.Build()); // shallow: the tree keeps ownership
    }
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()),
                      0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    UINT argError = 0;
    const DISPID member =
        convert ? VELTROX_DISPID_CALIBRATION_CONVERTTOFT : VELTROX_DISPID_CALIBRATION_BIAS;
    const HRESULT hr =
        calibration->Invoke(member, IID_NULL, 0, flags, &params, &result, &info, &argError);
    if (hr == S_OK && convert) {
        CheckResult(result, axes);
    }
    if (hr == DISP_E_EXCEPTION && info.scode == S_OK) {
        fuzzing::Fail("an exception without its code");
    }
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    VariantClear(&result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Loaded plain = Load("ft-sensor-6axis.xml");
    static const Loaded compensated = Load("ft-sensor-tempcomp.xml");
    FuzzedDataProvider input(data, size);
    const std::uint8_t setup = input.ConsumeIntegral<std::uint8_t>();
    veltrox::Calibration& calibration =
        *((setup & 1) != 0 ? compensated.calibration : plain.calibration);
    calibration.ClearBias();
    if ((setup & 1) != 0) {
        calibration.LetTempCompEnabled((setup & 2) != 0);
    }
    const std::int16_t axes = calibration.NumAxes();
    for (int calls = 0; calls < 4 && input.remaining_bytes() > 0; ++calls) {
        Call(calibration.dispatch(), axes, input);
    }
    return 0;
}
