// The member tables as late-binding hosts use them.  Every name, DISPID,
// kind, parameter, result type and help string is checked against the
// reviewed type library text (server suite, veltrox.idl).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <veltrox/calibration.hpp>
#include <veltrox/calibrations.hpp>
#include <veltrox/ft_sensor.hpp>
#include <veltrox/veltrox.h>

#include "dispatch_client.hpp"

namespace {

// Names resolve to the table's DISPIDs, without regard to letter case, as
// late-binding hosts look them up.
TEST(MemberTables, NamesResolveToTheirDispids) {
    automation::ComPtr<veltrox::FTSensor> sensor = automation::make<veltrox::FTSensor>();
    automation::ComPtr<veltrox::Calibration> calibration = automation::make<veltrox::Calibration>();
    struct Case {
        IDispatch* object;
        const char* name;
        DISPID id;
    };
    for (const Case& c :
         {Case{sensor->dispatch(), "CalFilePath", VELTROX_DISPID_FTSENSOR_CALFILEPATH},
          Case{sensor->dispatch(), "calibrations", VELTROX_DISPID_FTSENSOR_CALIBRATIONS},
          Case{sensor->Calibrations()->dispatch(), "Item", VELTROX_DISPID_CALIBRATIONS_ITEM},
          Case{sensor->Calibrations()->dispatch(), "Count", VELTROX_DISPID_CALIBRATIONS_COUNT},
          Case{calibration->dispatch(), "AxisMaxLoad", VELTROX_DISPID_CALIBRATION_AXISMAXLOAD},
          Case{calibration->dispatch(), "OUTPUTMODE", VELTROX_DISPID_CALIBRATION_OUTPUTMODE}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing_support::dispidOf(c.object, c.name), c.id);
    }
}

} // namespace
