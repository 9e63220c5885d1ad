// The type library PENDRALib as IDL, and the type information a host reads
// from the control through IDispatch.
#include <gtest/gtest.h>

#include <string>

#include "automation/text.hpp"
#include "automation/typelib.hpp"
#include "module.hpp"
#include "pendra/pendra_ctrl.hpp"
#include "pendra/pendra_prop_page.hpp"

namespace {

// The whole text is compared, so a change in order, spacing, a help string or an id fails the
// test. A property's getter and setter share one id and differ by propget and propput; 0xfffffdd8
// is -552 as a signed DISPID, the standard one for an about box.
TEST(PendraTypeLibrary, IsWrittenAsIdlWithEveryIdentityAndHelpString) {
    EXPECT_EQ(automation::toIdl(pendra::TypeLibrary()), R"([
    uuid(f262b582-48a4-11d6-8423-00b0d0cbe16a),
    version(1.0),
    lcid(0x00000409),
    helpstring("Pendra ActiveX Control module")
]
library PENDRALib
{
    [uuid(f262b583-48a4-11d6-8423-00b0d0cbe16a), helpstring("Dispatch interface for Pendra Control"), hidden, nonextensible, helpcontext(0)]
    dispinterface _DPendra
    {
    methods:
        [id(0x00000001), propget]
        double MaxForce();
        [id(0x00000001), propput]
        void MaxForce([in] double RHS);
        [id(0x00000002), propget]
        double MaxTorque();
        [id(0x00000002), propput]
        void MaxTorque([in] double RHS);
        [id(0x00000003), propget]
        double Azimuth();
        [id(0x00000003), propput]
        void Azimuth([in] double RHS);
        [id(0x00000004), propget]
        double Elevation();
        [id(0x00000004), propput]
        void Elevation([in] double RHS);
        [id(0x00000005), propget]
        double Inclination();
        [id(0x00000005), propput]
        void Inclination([in] double RHS);
        [id(0x00000006)]
        void setForceVector([in] double xComponent, [in] double yComponent, [in] double zComponent);
        [id(0x00000007)]
        void setTorqueVector([in] double xComponent, [in] double yComponent, [in] double zComponent);
        [id(0xfffffdd8)]
        void AboutBox();
    };

    [uuid(f262b584-48a4-11d6-8423-00b0d0cbe16a), helpstring("Event interface for Pendra Control")]
    dispinterface _DPendraEvents
    {
    methods:
    };

    [uuid(f262b585-48a4-11d6-8423-00b0d0cbe16a), helpstring("Pendra Control"), helpcontext(0), control]
    coclass Pendra
    {
        [default] dispinterface _DPendra;
        [default, source] dispinterface _DPendraEvents;
    };

};
)");
}

// The type flags of what each object serves: the control's dispatch interface
// is hidden; the property page's plain IDispatch is not.
TEST(PendraTypeLibrary, MarksExactlyTheControlsDispatchInterfaceHidden) {
    // Flags are compared for equality, so an extra flag fails as well as a missing one. Each row's
    // ComPtr keeps its object alive while the loop works with raw pointers obtained from it.
    const struct {
        const char* what;
        automation::ComPtr<IDispatch> object;
        WORD flags;
    } cases[] = {
        {"_DPendra", automation::ComPtr<IDispatch>(pendra::CPendraCtrl::CreateInstance()),
         TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE},
        {"property page",
         automation::ComPtr<IDispatch>(automation::make<pendra::CPendraPropPage>()),
         TYPEFLAG_FDISPATCHABLE},
    };
    for (const auto& c : cases) {
        ITypeInfo* info = nullptr;
        // IDispatch has its own type information at index 0, and 0x409 is US English, the lcid of
        // the library. A failed ASSERT ends the test before a null info is used.
        ASSERT_EQ(c.object->GetTypeInfo(0, 0x409, &info), S_OK) << c.what;
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK) << c.what;
        EXPECT_EQ(attr->wTypeFlags, c.flags) << c.what;
        // The TYPEATTR is on loan from the type information, so it goes back before that is
        // released and after the flags are read.
        info->ReleaseTypeAttr(attr);
        info->Release();
    }
    // The event interface is no class's dispatch interface and stays visible.
    EXPECT_FALSE(pendra::CPendraCtrl::EventInterface().hidden);
}

TEST(PendraTypeLibrary, ServesTheDispatchInterfaceAsTypeInformation) {
    auto control = pendra::CPendraCtrl::CreateInstance();
    UINT count = 0;
    ASSERT_EQ(control->GetTypeInfoCount(&count), S_OK);
    // One means that the object offers type information; with zero there would be nothing to ask
    // for below.
    ASSERT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(control->GetTypeInfo(0, 0x409, &info), S_OK);
    BSTR name = nullptr;
    BSTR doc = nullptr;
    // MEMBERID_NIL asks about the interface itself, not a member. The two null arguments decline
    // the help context and help file.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(automation::bstrToUtf8(name), "_DPendra");
    EXPECT_EQ(automation::bstrToUtf8(doc), "Dispatch interface for Pendra Control");
    // The caller owns both strings and frees them after the comparisons have converted them.
    SysFreeString(name);
    SysFreeString(doc);
    info->Release();
}

} // namespace
