/* The layout of the function tables as veltrox.h declares them to C: each
 * entry's name and offset, for the test that ties them to the member tables. */
#include <stddef.h>

#include <veltrox/veltrox.h>

#include "vtable_layout.h"

/* Builds constant tables that pair function table members with their names and byte offsets, as a
   C compiler lays them out from the veltrox.h structs. ENTRY turns one member into a row: the name
   comes from stringizing and the offset from offsetof, so a name that the struct lacks stops the
   compilation. There is one static array per interface, and veltrox_vtable_layouts joins each of
   them to its interface name and its length. Only that last array and its count are visible to
   other units, and nothing here runs or changes at run time. */
#define ENTRY(Interface, name)                                                                     \
    { #name, offsetof(Interface##Vtbl, name) }

/* The offset comes from the struct and not from the row's place in this list, so a row in the
   wrong place still carries its true offset. With 8-byte pointers and seven entries ahead of it,
   get_CalFilePath would be at 7 * 8 = 56. */
static const VtableEntry veltrox_ftsensor[] = {
    ENTRY(VELTROX_FTSensor, QueryInterface),  ENTRY(VELTROX_FTSensor, AddRef),
    ENTRY(VELTROX_FTSensor, Release),         ENTRY(VELTROX_FTSensor, GetTypeInfoCount),
    ENTRY(VELTROX_FTSensor, GetTypeInfo),     ENTRY(VELTROX_FTSensor, GetIDsOfNames),
    ENTRY(VELTROX_FTSensor, Invoke),          ENTRY(VELTROX_FTSensor, get_CalFilePath),
    ENTRY(VELTROX_FTSensor, put_CalFilePath), ENTRY(VELTROX_FTSensor, get_NumChannels),
    ENTRY(VELTROX_FTSensor, get_Serial),      ENTRY(VELTROX_FTSensor, get_BodyStyle),
    ENTRY(VELTROX_FTSensor, get_Family),      ENTRY(VELTROX_FTSensor, get_Calibrations),
    ENTRY(VELTROX_FTSensor, get_Version),     ENTRY(VELTROX_FTSensor, LoadScript),
    ENTRY(VELTROX_FTSensor, SaveScript),
};

/* The compiler rejects an unknown member but does not notice one that was left out: the array, and
   the count taken from it, just get shorter. A member added to the struct therefore needs its row
   added here by hand. */
static const VtableEntry veltrox_calibrations[] = {
    ENTRY(VELTROX_Calibrations, QueryInterface), ENTRY(VELTROX_Calibrations, AddRef),
    ENTRY(VELTROX_Calibrations, Release),        ENTRY(VELTROX_Calibrations, GetTypeInfoCount),
    ENTRY(VELTROX_Calibrations, GetTypeInfo),    ENTRY(VELTROX_Calibrations, GetIDsOfNames),
    ENTRY(VELTROX_Calibrations, Invoke),         ENTRY(VELTROX_Calibrations, get_Item),
    ENTRY(VELTROX_Calibrations, get_Count),      ENTRY(VELTROX_Calibrations, NewEnum),
};

/* A property that can be written takes two slots, one for get_ and one for put_, as ForceUnits
   does; a read-only one such as CalDate takes a single slot. With the seven entries at the front
   this makes 36 rows. */
static const VtableEntry veltrox_calibration[] = {
    ENTRY(VELTROX_Calibration, QueryInterface),
    ENTRY(VELTROX_Calibration, AddRef),
    ENTRY(VELTROX_Calibration, Release),
    ENTRY(VELTROX_Calibration, GetTypeInfoCount),
    ENTRY(VELTROX_Calibration, GetTypeInfo),
    ENTRY(VELTROX_Calibration, GetIDsOfNames),
    ENTRY(VELTROX_Calibration, Invoke),
    ENTRY(VELTROX_Calibration, ConvertToFT),
    ENTRY(VELTROX_Calibration, GetMatrix),
    ENTRY(VELTROX_Calibration, Bias),
    ENTRY(VELTROX_Calibration, ClearBias),
    ENTRY(VELTROX_Calibration, get_CalDate),
    ENTRY(VELTROX_Calibration, get_ForceUnits),
    ENTRY(VELTROX_Calibration, put_ForceUnits),
    ENTRY(VELTROX_Calibration, get_TorqueUnits),
    ENTRY(VELTROX_Calibration, put_TorqueUnits),
    ENTRY(VELTROX_Calibration, get_DistUnits),
    ENTRY(VELTROX_Calibration, put_DistUnits),
    ENTRY(VELTROX_Calibration, get_AngleUnits),
    ENTRY(VELTROX_Calibration, put_AngleUnits),
    ENTRY(VELTROX_Calibration, get_PartNumber),
    ENTRY(VELTROX_Calibration, get_Index),
    ENTRY(VELTROX_Calibration, get_ToolTransforms),
    ENTRY(VELTROX_Calibration, get_TempCompAvailable),
    ENTRY(VELTROX_Calibration, get_TempCompEnabled),
    ENTRY(VELTROX_Calibration, put_TempCompEnabled),
    ENTRY(VELTROX_Calibration, get_BiasSlopes),
    ENTRY(VELTROX_Calibration, get_GainSlopes),
    ENTRY(VELTROX_Calibration, get_Thermistor),
    ENTRY(VELTROX_Calibration, ResetDefaults),
    ENTRY(VELTROX_Calibration, get_AxisName),
    ENTRY(VELTROX_Calibration, get_NumAxes),
    ENTRY(VELTROX_Calibration, get_AxisMaxLoad),
    ENTRY(VELTROX_Calibration, get_OutputMode),
    ENTRY(VELTROX_Calibration, get_OutputRange),
    ENTRY(VELTROX_Calibration, get_OutputBipolar),
};

static const VtableEntry veltrox_tooltransforms[] = {
    ENTRY(VELTROX_ToolTransforms, QueryInterface),
    ENTRY(VELTROX_ToolTransforms, AddRef),
    ENTRY(VELTROX_ToolTransforms, Release),
    ENTRY(VELTROX_ToolTransforms, GetTypeInfoCount),
    ENTRY(VELTROX_ToolTransforms, GetTypeInfo),
    ENTRY(VELTROX_ToolTransforms, GetIDsOfNames),
    ENTRY(VELTROX_ToolTransforms, Invoke),
    ENTRY(VELTROX_ToolTransforms, SetAsArray),
    ENTRY(VELTROX_ToolTransforms, Add),
    ENTRY(VELTROX_ToolTransforms, get_Item),
    ENTRY(VELTROX_ToolTransforms, get_Count),
    ENTRY(VELTROX_ToolTransforms, Remove),
    ENTRY(VELTROX_ToolTransforms, RemoveAll),
    ENTRY(VELTROX_ToolTransforms, NewEnum),
};

/* Here put_ comes ahead of get_ for each property, the reverse of the order in the sensor and
   calibration tables. */
static const VtableEntry veltrox_tooltransform[] = {
    ENTRY(VELTROX_ToolTransform, QueryInterface), ENTRY(VELTROX_ToolTransform, AddRef),
    ENTRY(VELTROX_ToolTransform, Release),        ENTRY(VELTROX_ToolTransform, GetTypeInfoCount),
    ENTRY(VELTROX_ToolTransform, GetTypeInfo),    ENTRY(VELTROX_ToolTransform, GetIDsOfNames),
    ENTRY(VELTROX_ToolTransform, Invoke),         ENTRY(VELTROX_ToolTransform, put_Axis),
    ENTRY(VELTROX_ToolTransform, get_Axis),       ENTRY(VELTROX_ToolTransform, put_Value),
    ENTRY(VELTROX_ToolTransform, get_Value),      ENTRY(VELTROX_ToolTransform, put_Units),
    ENTRY(VELTROX_ToolTransform, get_Units),
};

/* The length has to be taken here, where the arrays are complete types: once stored in the entries
   member, an array is only a pointer and sizeof would give the pointer's size. A further interface
   needs its own array and a row here. */
const VtableLayout veltrox_vtable_layouts[] = {
    {"_FTSensor", veltrox_ftsensor, sizeof veltrox_ftsensor / sizeof veltrox_ftsensor[0]},
    {"_Calibrations", veltrox_calibrations,
     sizeof veltrox_calibrations / sizeof veltrox_calibrations[0]},
    {"_Calibration", veltrox_calibration,
     sizeof veltrox_calibration / sizeof veltrox_calibration[0]},
    {"_ToolTransforms", veltrox_tooltransforms,
     sizeof veltrox_tooltransforms / sizeof veltrox_tooltransforms[0]},
    {"_ToolTransform", veltrox_tooltransform,
     sizeof veltrox_tooltransform / sizeof veltrox_tooltransform[0]},
};
/* The header declares the array without a size, so other units cannot apply sizeof to it and need
   this count. It follows the rows above, at present 5. */
const size_t veltrox_vtable_layout_count =
    sizeof veltrox_vtable_layouts / sizeof veltrox_vtable_layouts[0];
