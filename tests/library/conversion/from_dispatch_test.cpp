// Calibration::FromDispatch: the Calibration behind any of its interface
// pointers, and nothing for other objects, however they answer QueryInterface.
#include <gtest/gtest.h>

#include <automation/com_ptr.hpp>
#include <automation/guid.hpp>
#include <veltrox/calibration.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/tool_transforms.hpp>

namespace {

using automation::ComPtr;
using veltrox::Calibration;

TEST(FromDispatch, GivesBackTheCalibrationItselfWithAReferenceOfItsOwn) {
    const ComPtr<Calibration> cal = automation::make<Calibration>();
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(cal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())), S_OK);
    EXPECT_EQ(Calibration::FromDispatch(cal->dispatch()).get(), cal.get());
    EXPECT_EQ(Calibration::FromDispatch(static_cast<IDispatch*>(unknown.get())).get(), cal.get());

    // The references it handed out are all given back.
    EXPECT_EQ(cal->AddRef(), 3u);
    EXPECT_EQ(cal->Release(), 2u);
}

TEST(FromDispatch, RefusesTheLibrarysOtherObjects) {
    const auto sensor = automation::make<veltrox::FTSensor>();
    const auto transforms = automation::make<veltrox::ToolTransforms>();
    EXPECT_FALSE(Calibration::FromDispatch(sensor->dispatch()));
    EXPECT_FALSE(Calibration::FromDispatch(transforms->dispatch()));
    EXPECT_FALSE(Calibration::FromDispatch(nullptr));
}

// A host's object that claims every identifier there is, with the references
// it hands out counted.
class Impostor final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        ++refs_;
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    ULONG refs() const { return refs_; }

private:
    ULONG refs_ = 1;
};

TEST(FromDispatch, RefusesAnObjectThatAnswersEveryIdentifier) {
    Impostor impostor;
    EXPECT_FALSE(Calibration::FromDispatch(&impostor));
    EXPECT_EQ(impostor.refs(), 1u); // the reference its answer carried was given back
}

} // namespace
