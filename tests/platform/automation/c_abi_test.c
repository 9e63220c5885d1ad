/* The binary interface seen from C: strings, variants and safe arrays made
 * and freed with the exported helpers only.  Exits non-zero when a check
 * fails; run under a leak checker it also shows that everything is freed. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <automation/abi.h>

/* Drives the exported string, variant and array functions from plain C. The static assertions stop
   the build when a type has the wrong size, while CHECK reports a failure, counts it in failures
   and goes on; main turns the count into the exit status. Ownership is followed through Counted,
   an object on the stack whose refs the variant and array tests compare with the number of holders
   after copies and releases. The tests share no changing state but failures, so their order does
   not matter. */
_Static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes");
_Static_assert(offsetof(VARIANT, llVal) == 8, "the value follows the 8-byte header");
_Static_assert(sizeof(SAFEARRAYBOUND) == 8, "SAFEARRAYBOUND is 8 bytes");
_Static_assert(sizeof(WCHAR) == 2, "WCHAR is a UTF-16 code unit");
_Static_assert(sizeof(HRESULT) == 4 && sizeof(LONG) == 4, "32-bit HRESULT and LONG");
_Static_assert(sizeof(VARIANT_BOOL) == 2, "16-bit VARIANT_BOOL");

static int failures = 0;

/* Many checks wrap calls with side effects, such as VariantClear, so the condition must be
   evaluated exactly once in every build. The do-while makes the macro a single statement that
   takes a semicolon. */
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);          \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* An object whose reference count the test watches. */
typedef struct Counted {
    /* Must stay the first member: the functions below cast an IUnknown pointer straight to
       Counted. */
    IUnknown base;
    ULONG refs;
} Counted;

/* Follows the COM rules: a pointer handed out carries a new reference, and a refused request sets
   *out to null. */
static HRESULT countedQueryInterface(IUnknown* self, REFIID riid, void** out) {
    if (memcmp(riid, &IID_IUnknown, sizeof(IID)) == 0) {
        self->lpVtbl->AddRef(self);
        *out = self;
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}
static ULONG countedAddRef(IUnknown* self) {
    return ++((Counted*)self)->refs;
}
/* Frees nothing at zero, since the objects live on the stack. They start at 1 for the test's own
   reference, so a balanced test ends at 1. */
static ULONG countedRelease(IUnknown* self) {
    return --((Counted*)self)->refs;
}

/* Filled by position, so the order has to be that of the interface: QueryInterface, AddRef,
   Release. */
static const IUnknownVtbl countedVtbl = {countedQueryInterface, countedAddRef, countedRelease};

static void testStrings(void) {
    const WCHAR text[] = {'F', 'x', 0};
    BSTR b = SysAllocString(text);
    CHECK(b != NULL);
    CHECK(SysStringLen(b) == 2);
    CHECK(SysStringByteLen(b) == 4);
    CHECK(b[0] == 'F' && b[1] == 'x' && b[2] == 0);
    {
        unsigned char prefix[4];
        DWORD bytes = 0;
        /* A BSTR keeps its length in bytes, without the terminator, in the four bytes before its
           first character: 2 characters of 2 bytes give 4. */
        memcpy(prefix, (const unsigned char*)b - 4, sizeof prefix);
        memcpy(&bytes, prefix, sizeof bytes);
        CHECK(bytes == 4);
    }
    SysFreeString(b);

    b = SysAllocStringLen(NULL, 3);
    /* b[3] is the terminator, one past the three characters that the length counts. */
    CHECK(b != NULL && SysStringLen(b) == 3 && b[0] == 0 && b[3] == 0);
    SysFreeString(b);

    /* 0x80000000 characters need 2^32 bytes, which would wrap to 0 in the 32-bit length, so the
       request must fail. */
    CHECK(SysAllocStringLen(NULL, 0x80000000u) == NULL);
    CHECK(SysStringLen(NULL) == 0);
    SysFreeString(NULL);
}

static void testVariants(void) {
    const WCHAR text[] = {'T', 'z', 0};
    Counted object = {{&countedVtbl}, 1};
    VARIANT a;
    VARIANT b;
    VariantInit(&a);
    VariantInit(&b);
    CHECK(a.vt == VT_EMPTY);

    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(text);
    CHECK(VariantCopy(&b, &a) == S_OK);
    /* Different pointers show that the text itself was copied, so clearing a leaves b whole. */
    CHECK(b.vt == VT_BSTR && b.bstrVal != a.bstrVal && SysStringLen(b.bstrVal) == 2);
    CHECK(VariantClear(&a) == S_OK && a.vt == VT_EMPTY);

    /* Copying over b frees its string and references the object. */
    a.vt = VT_UNKNOWN;
    a.punkVal = &object.base;
    /* Storing the pointer by hand counts nothing, so a's reference is added here: 1 becomes 2, the
       copy in b makes it 3, and the two clears bring it back to 1. */
    object.refs++;
    CHECK(VariantCopy(&b, &a) == S_OK);
    CHECK(object.refs == 3);
    CHECK(VariantClear(&a) == S_OK);
    CHECK(VariantClear(&b) == S_OK);
    CHECK(object.refs == 1);

    a.vt = VT_VOID;
    CHECK(VariantClear(&a) == DISP_E_BADVARTYPE);
    /* A refused clear leaves the type as it was. VariantInit can then reset it, because it sets vt
       without releasing anything. */
    CHECK(a.vt == VT_VOID);
    VariantInit(&a);

    {
        double number = 1.5;
        a.vt = VT_BYREF | VT_R8;
        a.pdblVal = &number;
        CHECK(VariantCopy(&b, &a) == S_OK);
        /* Copying a reference copies the pointer, not the number. Neither clear may free the
           target, which is a local variable. */
        CHECK(b.pdblVal == &number);
        CHECK(VariantClear(&b) == S_OK);
        CHECK(VariantClear(&a) == S_OK);
    }
}

static void testArrays(void) {
    const WCHAR text[] = {'D', 'y', 0};
    SAFEARRAYBOUND bounds[2];
    SAFEARRAY* matrix;
    SAFEARRAY* strings;
    SAFEARRAY* variants;
    SAFEARRAY* copy = NULL;
    LONG at[2];
    LONG bound = 0;
    double value = 0.0;
    double* data = NULL;
    VARTYPE vt = VT_EMPTY;
    BSTR s;
    VARIANT v;
    Counted object = {{&countedVtbl}, 1};

    /* 3 rows from 1, 2 columns from 0. */
    bounds[0].cElements = 3;
    bounds[0].lLbound = 1;
    bounds[1].cElements = 2;
    bounds[1].lLbound = 0;
    matrix = SafeArrayCreate(VT_R8, 2, bounds);
    CHECK(matrix != NULL);
    CHECK(SafeArrayGetDim(matrix) == 2);
    CHECK(SafeArrayGetElemsize(matrix) == 8);
    CHECK(SafeArrayGetLBound(matrix, 1, &bound) == S_OK && bound == 1);
    /* Dimensions are counted from 1, and the upper bound is inclusive: 1 + 3 - 1 = 3 for the rows
       and 0 + 2 - 1 = 1 for the columns. */
    CHECK(SafeArrayGetUBound(matrix, 1, &bound) == S_OK && bound == 3);
    CHECK(SafeArrayGetUBound(matrix, 2, &bound) == S_OK && bound == 1);
    CHECK(SafeArrayGetLBound(matrix, 3, &bound) == DISP_E_BADINDEX);
    CHECK(SafeArrayGetVartype(matrix, &vt) == S_OK && vt == VT_R8);
    at[0] = 2;
    at[1] = 1;
    value = 21.0;
    CHECK(SafeArrayPutElement(matrix, at, &value) == S_OK);
    CHECK(SafeArrayAccessData(matrix, (void**)&data) == S_OK);
    /* The first index runs fastest, so row 2, column 1 lies at 1 + 1 * 3 = 4. */
    CHECK(data[(2 - 1) + 1 * 3] == 21.0);
    /* Access to the data locks the array, so it cannot be destroyed until SafeArrayUnaccessData
       releases the lock. */
    CHECK(SafeArrayDestroy(matrix) == DISP_E_ARRAYISLOCKED);
    CHECK(SafeArrayUnaccessData(matrix) == S_OK);
    /* One past the last row, 3; the column is still valid, so the row alone causes the error. */
    at[0] = 4;
    CHECK(SafeArrayGetElement(matrix, at, &value) == DISP_E_BADINDEX);
    CHECK(SafeArrayDestroy(matrix) == S_OK);

    strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
    CHECK(strings != NULL);
    at[0] = 1;
    s = SysAllocString(text);
    /* A string element is passed as the BSTR itself, not its address as with the double above. The
       array stores a copy, so s still has to be freed here, and so does the copy read back below. */
    CHECK(SafeArrayPutElement(strings, at, s) == S_OK);
    SysFreeString(s);
    s = NULL;
    CHECK(SafeArrayGetElement(strings, at, &s) == S_OK);
    CHECK(s != NULL && SysStringLen(s) == 2 && s[0] == 'D');
    SysFreeString(s);

    variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    CHECK(variants != NULL);
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = &object.base;
    at[0] = 0;
    /* v only borrows the object, so it is reused below without being cleared; the array's own copy
       brings refs to 2. */
    CHECK(SafeArrayPutElement(variants, at, &v) == S_OK);
    CHECK(object.refs == 2);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = strings;
    at[0] = 1;
    CHECK(SafeArrayPutElement(variants, at, &v) == S_OK);
    /* The copy is deep: its first element takes another reference to the object, and its second
       holds a separate array of strings. */
    CHECK(SafeArrayCopy(variants, &copy) == S_OK && copy != NULL);
    CHECK(object.refs == 3);
    CHECK(SafeArrayGetElement(copy, at, &v) == S_OK);
    CHECK(v.vt == (VT_ARRAY | VT_BSTR) && v.parray != strings);
    /* The element read out belongs to v, so it is freed apart from strings and both outer arrays. */
    CHECK(VariantClear(&v) == S_OK);
    CHECK(SafeArrayDestroy(copy) == S_OK);
    CHECK(SafeArrayDestroy(variants) == S_OK);
    CHECK(SafeArrayDestroy(strings) == S_OK);
    /* Destroying the two arrays of variants released one reference each, 3 to 1. */
    CHECK(object.refs == 1);

    CHECK(SafeArrayCreateVector(VT_DECIMAL, 0, 1) == NULL);
    /* bounds is still filled in, so the dimension count of 0 is what makes this fail. */
    CHECK(SafeArrayCreate(VT_R8, 0, bounds) == NULL);
}

static void testIdentifiers(void) {
    CHECK(IID_IDispatch.Data1 == 0x00020400u);
    CHECK(IID_IUnknown.Data4[0] == 0xC0 && IID_IUnknown.Data4[7] == 0x46);
    CHECK(IID_NULL.Data1 == 0 && IID_NULL.Data4[7] == 0);
}

/* The run time's messages for failure codes that carry no error record. */
static void testErrorMessages(void) {
    static const struct {
        HRESULT code;
        const char* message;
    } cases[] = {
        {CO_E_CLASSSTRING, "Invalid class string."},
        {REGDB_E_CLASSNOTREG, "Class not registered."},
        {DISP_E_MEMBERNOTFOUND, "Member not found."},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
        {E_NOINTERFACE, "No such interface supported."},
        {E_OUTOFMEMORY, "Out of memory."},
        /* Run-time errors by their number. */
        {(HRESULT)(AUTOMATION_RUNTIME_ERROR_BASE + 13), "Type mismatch"},
        {(HRESULT)(AUTOMATION_RUNTIME_ERROR_BASE + 429), "Cannot create object"},
        {(HRESULT)(AUTOMATION_RUNTIME_ERROR_BASE + 1000),
         "Application-defined or object-defined error"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const char* message = AutomationErrorMessage(cases[i].code);
        /* The null test comes first because strcmp must not be given a null pointer. */
        CHECK(message != NULL && strcmp(message, cases[i].message) == 0);
    }
    /* Codes the run time does not define: success, and a library's own numbers. */
    CHECK(AutomationErrorMessage(S_OK) == NULL);
    CHECK(AutomationErrorMessage((HRESULT)0x80040204) == NULL);
}

int main(void) {
    testErrorMessages();
    testStrings();
    testVariants();
    testArrays();
    testIdentifiers();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        /* Returns 1 rather than the count, since an exit status often keeps only 8 bits and 256
           failures would then read as success. */
        return 1;
    }
    return 0;
}
