/*
 * Why a calibration file did not load, for hosts written in C (or any
 * language that calls C): the cause FTSensor keeps beside the unchanged
 * error of a failed CalFilePath assignment or script replay.
 *
 *     veltrox_load_failure cause;
 *     if (veltrox_load_failure_cause(sensor, &cause) == S_OK) {
 *         report cause.path, cause.line, cause.element, cause.attribute,
 *         cause.value and cause.problem;
 *         veltrox_load_failure_clear(&cause);
 *     }
 */
#ifndef VELTROX_LOAD_H
#define VELTROX_LOAD_H

#include <automation/abi.h>
#include <veltrox/veltrox.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What kind of failure it was. */
enum veltrox_load_failure_kind {
    VELTROX_LOAD_UNREADABLE = 0, /* the file cannot be read: missing, not a file, too large */
    VELTROX_LOAD_MALFORMED = 1,  /* not a well-formed XML document */
    VELTROX_LOAD_EXTERNAL = 2,   /* it refers to an entity outside the file, which is never read */
    VELTROX_LOAD_CONTENT = 3     /* a wrong root element, a missing or bad attribute */
};

/*
 * The cause.  The strings are BSTRs owned by the structure (NULL reads as
 * empty); veltrox_load_failure_clear frees them.
 */
typedef struct veltrox_load_failure {
    int kind;       /* a veltrox_load_failure_kind */
    long line;      /* counted from 1; 0 when the failure has no place in the file */
    long column;    /* the parser's column for VELTROX_LOAD_MALFORMED, else 0 */
    BSTR path;      /* the path the load was given */
    BSTR element;   /* the element's qualified name; empty when the failure is the file's */
    BSTR attribute; /* the attribute whose value failed or is missing; empty when none */
    int hasValue;   /* nonzero when the attribute is present: value holds its text */
    BSTR value;
    BSTR problem; /* what is wrong, in words */
} veltrox_load_failure;

/*
 * Fills cause with why the last load of sensor (an FTSensor of this library,
 * as an IDispatch*) failed.  Returns S_OK when it did; S_FALSE, with cause
 * zeroed, after a successful load or before any; E_POINTER when sensor or
 * cause is NULL; E_NOINTERFACE when sensor is not an FTSensor of this
 * library; E_OUTOFMEMORY when the strings cannot be made (cause zeroed).
 */
VELTROX_API HRESULT veltrox_load_failure_cause(IDispatch* sensor, veltrox_load_failure* cause);

/* Frees the strings of cause and zeroes it; NULL is ignored. */
VELTROX_API void veltrox_load_failure_clear(veltrox_load_failure* cause);

#ifdef __cplusplus
}
#endif

#endif /* VELTROX_LOAD_H */
