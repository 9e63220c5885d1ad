// Host arrays whose first element holds arrays nested 100,000 deep: every
// member that reads a host's array refuses them with its own error for a
// value that is not numeric, through C++ and through IDispatch::Invoke, by
// value and by reference, instead of exhausting the stack.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <automation/com_ptr.hpp>
#include <veltrox/tool_transforms.hpp>
#include <veltrox/veltrox.h>

#include "conversion_fixture.hpp"
#include "deep_array.hpp"
#include "dispatch_client.hpp"
#include "error_matchers.hpp"
#include "errors.hpp"

namespace {

using namespace conversion_testing;
using testing_support::DeepArray;

constexpr std::size_t kDepth = 100000;

const std::string kVoltagesNotNumeric = "Voltage values must be numeric.";
const std::string kTransformsNotNumeric = "Tool transform array elements must be numeric.";

// One row per array-reading member: the error expected from it and both ways to reach it. `call`
// goes straight through C++, while `target` yields the IDispatch on which `id` is invoked, so one
// test body serves members of different objects.
struct Member {
    std::string name;
    DISPID id;
    std::int32_t error;
    std::string description;
    std::uint32_t helpContext;
    // The member called from C++ with the host's array.
    std::function<void(veltrox::Calibration&, const automation::Variant&)> call;
    // The object whose member it is.
    std::function<IDispatch*(veltrox::Calibration&)> target;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the member's name for a
// failing parameter instead of a dump of its bytes.
void PrintTo(const Member& m, std::ostream* os) {
    *os << m.name;
}

std::vector<Member> members() {
    return {
        {"ConvertToFT", VELTROX_DISPID_CALIBRATION_CONVERTTOFT, veltrox::errBadVoltages,
         kVoltagesNotNumeric, 1306,
         [](veltrox::Calibration& c, const automation::Variant& v) { c.ConvertToFT(v); },
         [](veltrox::Calibration& c) { return c.dispatch(); }},
        {"Bias", VELTROX_DISPID_CALIBRATION_BIAS, veltrox::errBadVoltages, kVoltagesNotNumeric,
         1306, [](veltrox::Calibration& c, const automation::Variant& v) { c.Bias(v); },
         [](veltrox::Calibration& c) { return c.dispatch(); }},
        {"SetAsArray", VELTROX_DISPID_TOOLTRANSFORMS_SETASARRAY, veltrox::errBadTT,
         kTransformsNotNumeric, 1303,
         [](veltrox::Calibration& c, const automation::Variant& v) {
             c.ToolTransforms()->SetAsArray(v);
         },
         [](veltrox::Calibration& c) { return c.ToolTransforms()->dispatch(); }},
    };
}

class NestedArrays : public ::testing::TestWithParam<Member> {
protected:
    TempFolder folder;
    // The initializer uses `folder`, so `folder` must stay declared above `cal`: members are
    // initialized in declaration order.
    automation::ComPtr<veltrox::Calibration> cal = [this] {
        CalibrationFile file;
        file.axes = sixAxes();
        return loadCalibration(folder, file);
    }();
    const DeepArray deep{kDepth, 6};
};

// `Member::name` becomes part of the test's name, so it has to be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Members, NestedArrays, ::testing::ValuesIn(members()),
                         [](const auto& p) { return p.param.name; });

TEST_P(NestedArrays, AreRefusedFromCpp) {
    const Member& m = GetParam();
    EXPECT_TRUE(testing_support::raises([&] { m.call(*cal, deep.value()); }, m.error, m.description,
                                        m.helpContext));
    const VARIANT reference = deep.reference();
    EXPECT_TRUE(testing_support::raises([&] { m.call(*cal, automation::Variant::view(reference)); },
                                        m.error, m.description, m.helpContext));
}

TEST_P(NestedArrays, AreRefusedThroughInvoke) {
    const Member& m = GetParam();
    IDispatch* target = m.target(*cal);
    // VARIANT is a plain struct, so these copies are shallow: `arg` and `args` refer to the same
    // nested array as `deep`. They are therefore not cleared here, and `deep` has to outlive the
    // calls.
    for (const VARIANT& arg : {deep.raw(), deep.reference()}) {
        VARIANT args[] = {arg};
        DISPPARAMS params{args, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO info{};
        // A member's own error does not come back as the HRESULT. Invoke returns DISP_E_EXCEPTION
        // and puts the error number and the description in `info`.
        EXPECT_EQ(target->Invoke(m.id, IID_NULL, 0x409, DISPATCH_METHOD, &params, &result, &info,
                                 nullptr),
                  DISP_E_EXCEPTION);
        EXPECT_EQ(info.scode, m.error);
        EXPECT_EQ(automation::bstrToUtf8(info.bstrDescription), m.description);
        // The caller owns the strings Invoke leaves in `info`, so they are freed on each pass,
        // after the comparison above. `info` starts zeroed and SysFreeString accepts null, so a
        // call that set neither string is harmless here.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        VariantClear(&result);
    }
}

} // namespace
