/* The function tables of the dual interfaces as veltrox.h declares them to C
 * hosts (vtable_layout.c, compiled as C): every entry, IDispatch's seven
 * first, with its name and byte offset. */
#ifndef VTABLE_LAYOUT_H
#define VTABLE_LAYOUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VtableEntry {
    const char* name;
    size_t offset;
} VtableEntry;

typedef struct VtableLayout {
    const char* interfaceName; /* as the type library names it, e.g. "_Calibration" */
    const VtableEntry* entries;
    size_t count;
} VtableLayout;

extern const VtableLayout veltrox_vtable_layouts[];
extern const size_t veltrox_vtable_layout_count;

#ifdef __cplusplus
}
#endif

#endif /* VTABLE_LAYOUT_H */
