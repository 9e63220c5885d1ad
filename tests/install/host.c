/*
 * A host written in C: creates VELTROX.FTSensor by programmatic identifier,
 * loads the calibration file named on the command line through
 * IDispatch::Invoke and reports what it reads, one line per call:
 *
 *     Name = value (vt N)
 *     Name: error 0xSCODE source "..." description "..." help N
 *
 * Exit status: 0 when every call came back as S_OK or DISP_E_EXCEPTION, 1 when
 * the sensor could not be created, 2 for a wrong command line, 3 for any
 * other result of a call.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <automation/abi.h>
#include <veltrox/veltrox.h>

/* ---- Text ----------------------------------------------------------------- */

/* A new BSTR holding UTF-8 text (ill-formed bytes are taken as Latin-1). */
static BSTR utf8ToBstr(const char* text) {
    size_t n = strlen(text);
    /* A sequence yields no more units than it has bytes (four bytes give two units), so this is
       ample; the + 1 keeps the size above zero for empty text. */
    OLECHAR* units = malloc((2 * n + 1) * sizeof(OLECHAR));
    size_t count = 0;
    size_t i = 0;
    BSTR result;
    if (!units) {
        return NULL;
    }
    while (i < n) {
        const unsigned char c = (unsigned char)text[i];
        unsigned long cp = c;
        size_t extra = 0;
        size_t k;
        /* The lead byte tells how many continuation bytes follow and which of its own bits count.
           A byte that matches no case, ASCII or not, stands for itself. */
        if (c >= 0xF0 && c < 0xF8) {
            cp = c & 0x07u;
            extra = 3;
        } else if (c >= 0xE0 && c < 0xF0) {
            cp = c & 0x0Fu;
            extra = 2;
        } else if (c >= 0xC0 && c < 0xE0) {
            cp = c & 0x1Fu;
            extra = 1;
        }
        /* i + extra is the index of the last byte needed. For a text of just E2 82, 0 + 2 >= 2, so
           E2 becomes U+00E2 and 82 is decoded on its own next. */
        if (extra && i + extra >= n) {
            /* truncated sequence */
            extra = 0;
            cp = c;
        }
        for (k = 1; k <= extra; ++k) {
            const unsigned char d = (unsigned char)text[i + k];
            if ((d & 0xC0u) != 0x80u) {
                /* Drops the bits gathered so far and keeps the lead byte alone. With extra at 0, i
                   moves on by one, so the byte that did not fit is decoded afresh. */
                extra = 0;
                cp = c;
                break;
            }
            /* For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC. */
            cp = (cp << 6) | (d & 0x3Fu);
        }
        i += 1 + extra;
        if (cp >= 0x10000ul) {
            /* U+1F600 leaves 0xF600 here, which splits into the surrogates 0xD83D and 0xDE00. */
            cp -= 0x10000ul;
            units[count++] = (OLECHAR)(0xD800u + (cp >> 10));
            units[count++] = (OLECHAR)(0xDC00u + (cp & 0x3FFu));
        } else {
            units[count++] = (OLECHAR)cp;
        }
    }
    /* Copies the units, so the buffer can be freed at once. The count is passed because units has
       no terminator. */
    result = SysAllocStringLen(units, (UINT)count);
    free(units);
    return result;
}

/* Writes a BSTR to out as UTF-8. */
static void printBstr(FILE* out, BSTR text) {
    /* A NULL BSTR has length 0, so an error string that was left unset prints as nothing. */
    UINT n = SysStringLen(text);
    UINT i;
    for (i = 0; i < n; ++i) {
        unsigned long cp = text[i];
        /* i + 1 < n comes before the look at the next unit, so a high surrogate at the end does
           not read past the text. */
        if (cp >= 0xD800u && cp < 0xDC00u && i + 1 < n && text[i + 1] >= 0xDC00u &&
            text[i + 1] < 0xE000u) {
            /* D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i skips the
               second unit. */
            cp = 0x10000ul + ((cp - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        if (cp < 0x80u) {
            fputc((int)cp, out);
        } else if (cp < 0x800u) {
            fputc((int)(0xC0u | (cp >> 6)), out);
            fputc((int)(0x80u | (cp & 0x3Fu)), out);
        } else if (cp < 0x10000ul) {
            fputc((int)(0xE0u | (cp >> 12)), out);
            fputc((int)(0x80u | ((cp >> 6) & 0x3Fu)), out);
            fputc((int)(0x80u | (cp & 0x3Fu)), out);
        } else {
            fputc((int)(0xF0u | (cp >> 18)), out);
            fputc((int)(0x80u | ((cp >> 12) & 0x3Fu)), out);
            fputc((int)(0x80u | ((cp >> 6) & 0x3Fu)), out);
            fputc((int)(0x80u | (cp & 0x3Fu)), out);
        }
    }
}

/* ---- Calls ---------------------------------------------------------------- */

static int unexpected = 0;

/* Prints a value the way both hosts print it. */
static void printValue(const char* name, const VARIANT* v) {
    printf("%s = ", name);
    switch (v->vt) {
    case VT_BSTR:
        printBstr(stdout, v->bstrVal);
        break;
    case VT_I2:
        printf("%d", (int)v->iVal);
        break;
    case VT_I4:
        printf("%ld", (long)v->lVal);
        break;
    case VT_R8:
        /* Fifteen digits print 0.1 as 0.1, where seventeen would give 0.10000000000000001. */
        printf("%.15g", v->dblVal);
        break;
    case VT_BOOL:
        printf("%s", v->boolVal ? "True" : "False");
        break;
    default:
        printf("?");
        break;
    }
    printf(" (vt %u)\n", (unsigned)v->vt);
}

/* One Invoke; on success the result is left in *result (which the caller clears).
 * Returns 1 when the call succeeded. */
static int invoke(const char* name, IDispatch* object, DISPID id, WORD flags, VARIANT* args,
                  UINT argCount, VARIANT* result) {
    /* A property put must pass its new value as an argument named DISPID_PROPERTYPUT. DISPPARAMS
       takes the address of that name, hence a variable. */
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    EXCEPINFO info;
    UINT argErr = 0;
    HRESULT hr;

    /* Invoke expects arguments last to first. The calls in this program pass at most one, so args
       goes in as it is. */
    params.rgvarg = argCount ? args : NULL;
    params.cArgs = argCount;
    params.rgdispidNamedArgs = NULL;
    params.cNamedArgs = 0;
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    /* Zeroing makes the string pointers NULL if the object leaves them unset, which printBstr and
       SysFreeString both accept. */
    memset(&info, 0, sizeof info);
    VariantInit(result);
    hr = object->lpVtbl->Invoke(object, id, &IID_NULL, 0x409, flags, &params, result, &info,
                                &argErr);
    /* Another success code, such as S_FALSE, does not pass here and ends up as unexpected below. */
    if (hr == S_OK) {
        return 1;
    }
    if (hr == DISP_E_EXCEPTION) {
        printf("%s: error 0x%08x source \"", name, (unsigned)info.scode);
        printBstr(stdout, info.bstrSource);
        printf("\" description \"");
        printBstr(stdout, info.bstrDescription);
        printf("\" help %lu\n", (unsigned long)info.dwHelpContext);
        /* The caller of Invoke owns the strings in a filled EXCEPINFO. */
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    } else {
        printf("%s: HRESULT 0x%08x\n", name, (unsigned)hr);
        unexpected = 1;
    }
    /* On failure the result is cleared here, so callers clear it just when 1 comes back. */
    VariantClear(result);
    return 0;
}

/* A property get whose value is printed. */
static void show(const char* name, IDispatch* object, DISPID id, VARIANT* args, UINT argCount) {
    VARIANT result;
    if (invoke(name, object, id, DISPATCH_PROPERTYGET, args, argCount, &result)) {
        printValue(name, &result);
        VariantClear(&result);
    }
}

/* A property get of an object; NULL when it failed. */
static IDispatch* getObject(const char* name, IDispatch* object, DISPID id, VARIANT* args,
                            UINT argCount) {
    VARIANT result;
    IDispatch* found = NULL;
    if (!invoke(name, object, id, DISPATCH_PROPERTYGET, args, argCount, &result)) {
        return NULL;
    }
    if (result.vt == VT_DISPATCH && result.pdispVal) {
        found = result.pdispVal;
        /* VariantClear below gives up the variant's own reference. This second one keeps the
           object alive for the caller, who must release it. */
        found->lpVtbl->AddRef(found);
    } else {
        printf("%s: not an object (vt %u)\n", name, (unsigned)result.vt);
        unexpected = 1;
    }
    VariantClear(&result);
    return found;
}

/* Serial is read both before and after the file is loaded, so the output shows what loading
   changed. If the put fails, the reads that follow it are skipped, but the path and the sensor are
   still released. */
int main(int argc, char** argv) {
    IDispatch* sensor = NULL;
    IDispatch* calibrations = NULL;
    IDispatch* first = NULL;
    VARIANT arg;
    VARIANT result;
    HRESULT hr;

    if (argc != 2) {
        fprintf(stderr, "usage: %s CALIBRATION-FILE\n", argv[0]);
        return 2;
    }

    hr = CreateObjectFromProgIDUtf8(VELTROX_PROGID_FTSENSOR, &IID_IDispatch, (void**)&sensor);
    if (FAILED(hr) || !sensor) {
        printf("create %s: failed 0x%08x\n", VELTROX_PROGID_FTSENSOR, (unsigned)hr);
        return 1;
    }
    printf("created %s\n", VELTROX_PROGID_FTSENSOR);

    show("Version", sensor, VELTROX_DISPID_FTSENSOR_VERSION, NULL, 0);
    show("Serial", sensor, VELTROX_DISPID_FTSENSOR_SERIAL, NULL, 0);

    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = utf8ToBstr(argv[1]);
    if (invoke("CalFilePath let", sensor, VELTROX_DISPID_FTSENSOR_CALFILEPATH, DISPATCH_PROPERTYPUT,
               &arg, 1, &result)) {
        printf("CalFilePath let: ok\n");
        VariantClear(&result);

        show("Serial", sensor, VELTROX_DISPID_FTSENSOR_SERIAL, NULL, 0);
        show("NumChannels", sensor, VELTROX_DISPID_FTSENSOR_NUMCHANNELS, NULL, 0);
        calibrations =
            getObject("Calibrations", sensor, VELTROX_DISPID_FTSENSOR_CALIBRATIONS, NULL, 0);
        if (calibrations) {
            VARIANT index;
            show("Calibrations.Count", calibrations, VELTROX_DISPID_CALIBRATIONS_COUNT, NULL, 0);
            VariantInit(&index);
            index.vt = VT_I4;
            index.lVal = 1;
            first = getObject("Calibrations.Item(1)", calibrations,
                              VELTROX_DISPID_CALIBRATIONS_ITEM, &index, 1);
            if (first) {
                show("Calibrations.Item(1).PartNumber", first,
                     VELTROX_DISPID_CALIBRATION_PARTNUMBER, NULL, 0);
                first->lpVtbl->Release(first);
            }
            /* Reuses the VT_I4 variant, which owns nothing and needs no clearing. If the object
               answers this index with an exception, that is printed and leaves the exit status
               alone. */
            index.lVal = 99;
            show("Calibrations.Item(99)", calibrations, VELTROX_DISPID_CALIBRATIONS_ITEM, &index,
                 1);
            calibrations->lpVtbl->Release(calibrations);
        }
    }
    /* Frees the BSTR made for the path, whether or not the put succeeded. */
    VariantClear(&arg);
    sensor->lpVtbl->Release(sensor);
    /* Nothing resets unexpected once it is set, so a single odd result in any call decides the
       status. */
    return unexpected ? 3 : 0;
}
