// Every member of the library's objects called through IDispatch::Invoke, as
// a careless or hostile host might call it: any member or none, any call
// flags, any number of arguments of any kind (variant_tree.hpp), a property
// put with or without its named argument.  Objects that calls hand back join
// the objects called.  The members that read or write files at a path the
// call names (CalFilePath put, LoadScript, SaveScript) are left out: their
// inputs have harnesses of their own.
//
// Input: a byte choosing the example file, then calls, each choosing its
// object, member, flags and arguments.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <automation/com_ptr.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/tool_transform.hpp>
#include <veltrox/tool_transforms.hpp>
#include <veltrox/veltrox.h>

#include "fuzz_support.hpp"
#include "variant_tree.hpp"

namespace {

constexpr std::size_t kMaxObjects = 16;
constexpr int kMaxCalls = 8;

bool TouchesFiles(DISPID id, WORD flags) {
    return id == VELTROX_DISPID_FTSENSOR_LOADSCRIPT || id == VELTROX_DISPID_FTSENSOR_SAVESCRIPT ||
           (id == VELTROX_DISPID_FTSENSOR_CALFILEPATH &&
            (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0);
}

// The DISPIDs of every member of the five interfaces, and a few that no
// interface has.
std::vector<DISPID> AllMembers() {
    std::vector<DISPID> ids = {DISPID_PROPERTYPUT, -1, 1, 0x7fffffff};
    for (const automation::InterfaceDesc* desc :
         {&veltrox::FTSensor::Interface(), &veltrox::Calibrations::Interface(),
          &veltrox::Calibration::Interface(), &veltrox::ToolTransforms::Interface(),
          &veltrox::ToolTransform::Interface()}) {
        for (const automation::MemberDesc& member : desc->members) {
            ids.push_back(member.id);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void Call(std::vector<automation::ComPtr<IDispatch>>& objects, const std::vector<DISPID>& members,
          FuzzedDataProvider& input) {
    IDispatch* object =
        objects[input.ConsumeIntegralInRange<std::size_t>(0, objects.size() - 1)].get();
    const DISPID member = members[input.ConsumeIntegralInRange<std::size_t>(0, members.size() - 1)];
    const auto flags = static_cast<WORD>(input.ConsumeIntegralInRange<unsigned>(0, 15));
    if (TouchesFiles(member, flags)) {
        return;
    }
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 4);
    fuzzing::VariantTree tree(input, object);
    std::vector<VARIANT> args;
    for (std::size_t i = 0; i < count; ++i) {
        args.push_back(tree.Build()); // shallow: the tree keeps ownership
    }
    DISPID named[2] = {DISPID_PROPERTYPUT, input.ConsumeIntegral<DISPID>()};
    const UINT namedCount =
        std::min<UINT>(input.ConsumeIntegralInRange<UINT>(0, 2), static_cast<UINT>(args.size()));
    DISPPARAMS params{args.empty() ? nullptr : args.data(), namedCount > 0 ? named : nullptr,
                      static_cast<UINT>(args.size()), namedCount};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    UINT argError = 0;
    const bool wantResult = input.ConsumeBool();
    const HRESULT hr = object->Invoke(member, IID_NULL, 0, flags, &params,
                                      wantResult ? &result : nullptr, &info, &argError);
    if (hr == DISP_E_EXCEPTION && !FAILED(info.scode)) {
        fuzzing::Fail("an exception without a failure code");
    }
    if (hr == S_OK && result.vt == VT_DISPATCH && result.pdispVal != nullptr &&
        objects.size() < kMaxObjects) {
        objects.emplace_back(result.pdispVal); // AddRefs; the result keeps its own reference
    }
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    VariantClear(&result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<DISPID> members = AllMembers();
    static const char* const kFiles[] = {"ft-sensor-6axis.xml", "ft-sensor-tempcomp.xml",
                                         "ft-sensor-two-calibrations.xml"};
    FuzzedDataProvider input(data, size);
    auto sensor = automation::make<veltrox::FTSensor>();
    const std::uint8_t setup = input.ConsumeIntegral<std::uint8_t>();
    if (setup < 0xf0) { // else the sensor stays without a calibration file
        sensor->LetCalFilePath(
            fuzzing::ExampleFile(std::string("calibrations/") + kFiles[setup % std::size(kFiles)]));
    }
    std::vector<automation::ComPtr<IDispatch>> objects;
    objects.emplace_back(sensor->dispatch());
    for (int calls = 0; calls < kMaxCalls && input.remaining_bytes() > 0; ++calls) {
        Call(objects, members, input);
    }
    return 0;
}
