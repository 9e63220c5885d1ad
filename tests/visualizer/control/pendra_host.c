/*
 * A host written in C, in a process without Qt, a display or a container:
 * registers libpendra.so (argv[1]) into a temporary registry named by
 * AUTOMATION_REGISTRY, creates the control by programmatic identifier, drives
 * it through IDispatch::Invoke only, releases it and unregisters.
 *
 * Checks, each printed as "ok ..." or "FAIL ...":
 *   - the control has its default properties and takes new ones;
 *   - a drag is nothing to it without a container, and its methods succeed;
 *   - registration and unregistration leave the registry as they found it;
 *   - no Qt library was loaded into the process.
 * Exit status 0 when every check passed, 1 otherwise, 2 for a wrong command line.
 */
#define _XOPEN_SOURCE 700
#include <dlfcn.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <automation/abi.h>

#include "pendra/pendra.h"

static int failures = 0;

static void check(int ok, const char* what) {
    printf("%s %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

/* ---- Calls through IDispatch ------------------------------------------------ */

static HRESULT invoke(IDispatch* d, DISPID id, WORD flags, VARIANT* args, UINT count,
                      VARIANT* result) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    EXCEPINFO info;
    UINT argErr = 0;
    HRESULT hr;
    memset(&info, 0, sizeof info);
    params.rgvarg = args;
    params.rgdispidNamedArgs = (flags & DISPATCH_PROPERTYPUT) ? &put : NULL;
    params.cArgs = count;
    params.cNamedArgs = (flags & DISPATCH_PROPERTYPUT) ? 1 : 0;
    hr = d->lpVtbl->Invoke(d, id, &IID_NULL, 0x409, flags, &params, result, &info, &argErr);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

static double getDouble(IDispatch* d, DISPID id) {
    VARIANT result;
    VariantInit(&result);
    if (invoke(d, id, DISPATCH_PROPERTYGET, NULL, 0, &result) != S_OK || result.vt != VT_R8) {
        VariantClear(&result);
        return -999999.0;
    }
    return result.dblVal;
}

static HRESULT putDouble(IDispatch* d, DISPID id, double value) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_R8;
    arg.dblVal = value;
    return invoke(d, id, DISPATCH_PROPERTYPUT, &arg, 1, NULL);
}

static HRESULT callVector(IDispatch* d, DISPID id, double x, double y, double z) {
    VARIANT args[3];
    int i;
    const double values[3] = {z, y, x}; /* arguments go in reverse order */
    for (i = 0; i < 3; ++i) {
        VariantInit(&args[i]);
        args[i].vt = VT_R8;
        args[i].dblVal = values[i];
    }
    return invoke(d, id, DISPATCH_METHOD, args, 3, NULL);
}

/* ---- The registry folder as text ---------------------------------------------- */

static char listing[1 << 16];
static size_t listingRoot = 0;

static int addEntry(const char* path, const struct stat* st, int type, struct FTW* ftw) {
    FILE* f;
    size_t used = strlen(listing);
    (void)st;
    (void)ftw;
    snprintf(listing + used, sizeof listing - used, "%s %s\n", type == FTW_F ? "file" : "dir",
             path + listingRoot);
    if (type == FTW_F && (f = fopen(path, "rb")) != NULL) {
        used = strlen(listing);
        used += fread(listing + used, 1, sizeof listing - used - 1, f);
        listing[used] = '\0';
        fclose(f);
    }
    return 0;
}

/* Every folder and file below root with the files' contents, in a fixed order
 * (nftw walks each folder in the order readdir gives, which does not change
 * while nothing is written). */
static char* snapshot(const char* root) {
    listing[0] = '\0';
    listingRoot = strlen(root);
    nftw(root, addEntry, 16, FTW_PHYS);
    return strdup(listing);
}

static int removeEntry(const char* path, const struct stat* st, int type, struct FTW* ftw) {
    (void)st;
    (void)type;
    (void)ftw;
    return remove(path);
}

/* ---- The host ------------------------------------------------------------------- */

static int qtLoaded(void) {
    char line[4096];
    int found = 0;
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps) {
        return 1;
    }
    while (fgets(line, sizeof line, maps)) {
        found = found || strstr(line, "libQt") != NULL;
    }
    fclose(maps);
    return found;
}

int main(int argc, char** argv) {
    char root[] = "/tmp/pendra-host-XXXXXX";
    char unrelated[4200];
    char *before, *after;
    void* library;
    HRESULT (*registerServer)(void);
    HRESULT (*unregisterServer)(void);
    HRESULT (*canUnloadNow)(void);
    IDispatch* pendra = NULL;
    FILE* f;

    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBPENDRA\n", argv[0]);
        return 2;
    }
    check(getenv("DISPLAY") == NULL && getenv("WAYLAND_DISPLAY") == NULL, "no display");
    if (!mkdtemp(root)) {
        perror("mkdtemp");
        return 1;
    }
    setenv("AUTOMATION_REGISTRY", root, 1);
    /* An entry of another server, which must survive. */
    snprintf(unrelated, sizeof unrelated, "%s/progid", root);
    mkdir(unrelated, 0700);
    snprintf(unrelated, sizeof unrelated, "%s/progid/Other.Thing", root);
    if ((f = fopen(unrelated, "w")) != NULL) {
        fputs("clsid={0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\n", f);
        fclose(f);
    }
    before = snapshot(root);

    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    *(void**)&registerServer = dlsym(library, "DllRegisterServer");
    *(void**)&unregisterServer = dlsym(library, "DllUnregisterServer");
    *(void**)&canUnloadNow = dlsym(library, "DllCanUnloadNow");
    if (!registerServer || !unregisterServer || !canUnloadNow) {
        fprintf(stderr, "entry points missing\n");
        return 1;
    }
    check(registerServer() == S_OK, "DllRegisterServer");
    check(CreateObjectFromProgIDUtf8(PENDRA_PROGID_CONTROL, &IID_IDispatch, (void**)&pendra) ==
                  S_OK &&
              pendra != NULL,
          "created " PENDRA_PROGID_CONTROL);
    if (pendra) {
        check(getDouble(pendra, PENDRA_DISPID_MAXFORCE) == 20.0 &&
                  getDouble(pendra, PENDRA_DISPID_MAXTORQUE) == 20.0 &&
                  getDouble(pendra, PENDRA_DISPID_AZIMUTH) == 0.0 &&
                  getDouble(pendra, PENDRA_DISPID_ELEVATION) == 0.0 &&
                  getDouble(pendra, PENDRA_DISPID_INCLINATION) == 0.0,
              "defaults 20, 20, 0, 0, 0");
        check(putDouble(pendra, PENDRA_DISPID_MAXFORCE, 50.0) == S_OK &&
                  putDouble(pendra, PENDRA_DISPID_AZIMUTH, 500.0) == S_OK &&
                  getDouble(pendra, PENDRA_DISPID_MAXFORCE) == 50.0 &&
                  getDouble(pendra, PENDRA_DISPID_AZIMUTH) == 500.0,
              "properties stored unchanged");
        check(callVector(pendra, PENDRA_DISPID_SETFORCEVECTOR, 1.0, 2.0, 3.0) == S_OK &&
                  callVector(pendra, PENDRA_DISPID_SETTORQUEVECTOR, -1.0, 0.5, 9.0) == S_OK,
              "setForceVector and setTorqueVector");
        check(invoke(pendra, PENDRA_DISPID_ABOUTBOX, DISPATCH_METHOD, NULL, 0, NULL) == S_OK,
              "AboutBox returns at once without a container");
        check(canUnloadNow() == S_FALSE, "DllCanUnloadNow is S_FALSE while the control lives");
        pendra->lpVtbl->Release(pendra);
        check(canUnloadNow() == S_OK, "DllCanUnloadNow is S_OK once it is released");
    }
    check(unregisterServer() == S_OK, "DllUnregisterServer");
    after = snapshot(root);
    check(strcmp(before, after) == 0, "the registry is as it was found");
    if (strcmp(before, after) != 0) {
        printf("before:\n%s\nafter:\n%s\n", before, after);
    }
    check(!qtLoaded(), "no Qt library in the process");

    free(before);
    free(after);
    dlclose(library);
    nftw(root, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return failures ? 1 : 0;
}
