/*
 * Pendra for hosts written in C or C++: the control's programmatic
 * identifiers, the identifiers of its type library, interfaces and classes,
 * and the DISPIDs of its dispatch interface _DPendra.
 *
 * A host creates the control by programmatic identifier:
 *
 *     IDispatch* pendra = NULL;
 *     CreateObjectFromProgIDUtf8(PENDRA_PROGID_CONTROL, &IID_IDispatch, (void**)&pendra);
 *
 * and calls IDispatch::Invoke with the DISPIDs below.  A control created so
 * has its properties at their defaults; it draws only when a container that
 * holds it through the C++ site interface asks it to.
 */
#ifndef PENDRA_H
#define PENDRA_H

#include <automation/abi.h>

#if defined(__GNUC__)
#define PENDRA_API __attribute__((visibility("default")))
#else
#define PENDRA_API
#endif

/* ---- Registration ------------------------------------------------------------- */

#define PENDRA_PROGID_CONTROL "PENDRA.PendraCtrl.1"
#define PENDRA_PROGID_PROPPAGE "PENDRA.PendraPropPage.1"
#define PENDRA_TYPELIB_MAJOR 1
#define PENDRA_TYPELIB_MINOR 0
#define PENDRA_TYPELIB_VERSION "1.0"
#define PENDRA_TYPELIB_LCID 0x409

/* ---- DISPIDs of _DPendra ------------------------------------------------------- */

/* A property's get and put share one DISPID. */
enum PENDRA_DISPIDS {
    PENDRA_DISPID_MAXFORCE = 1,
    PENDRA_DISPID_MAXTORQUE = 2,
    PENDRA_DISPID_AZIMUTH = 3,
    PENDRA_DISPID_ELEVATION = 4,
    PENDRA_DISPID_INCLINATION = 5,
    PENDRA_DISPID_SETFORCEVECTOR = 6,  /* (xComponent, yComponent, zComponent) */
    PENDRA_DISPID_SETTORQUEVECTOR = 7, /* (xComponent, yComponent, zComponent) */
    PENDRA_DISPID_ABOUTBOX = -552      /* DISPID_ABOUTBOX */
};

/* ---- Identifiers --------------------------------------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif

PENDRA_API extern const GUID LIBID_PENDRALib;
PENDRA_API extern const IID DIID__DPendra;
PENDRA_API extern const IID DIID__DPendraEvents;
PENDRA_API extern const CLSID CLSID_Pendra;
PENDRA_API extern const CLSID CLSID_PendraPropPage;

/* ---- Server entry points ------------------------------------------------------- */

PENDRA_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
PENDRA_API HRESULT DllCanUnloadNow(void);
PENDRA_API HRESULT DllRegisterServer(void);
PENDRA_API HRESULT DllUnregisterServer(void);

#ifdef __cplusplus
}
#endif

#endif /* PENDRA_H */
