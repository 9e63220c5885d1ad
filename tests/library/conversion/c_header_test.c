/* The batch conversion header compiles as C and its functions link from C;
 * the arguments that need no calibration are checked as documented. */
#include <stdio.h>

#include <veltrox/veltrox_batch.h>

/* Calls the C interface with NULL objects and compares the returned codes and counts with what is
   expected. Each mismatch prints a line to stderr and the run goes on, so one run reports every
   failed check; the exit status is 1 if there was any. */
int main(void) {
    double volts[6] = {0};
    double ft[6] = {0};
    int failures = 0;
    if (veltrox_convert_batch(NULL, volts, 1, 6, ft, 6, "N", "Nm", NULL) != E_POINTER) {
        fprintf(stderr, "a NULL calibration is not E_POINTER\n");
        ++failures;
    }
    /* With a count of 0 there is nothing to convert, yet the NULL calibration must still be
       reported rather than passed over as an empty success. */
    if (veltrox_convert_batch(NULL, NULL, 0, 6, NULL, 0, NULL, NULL, NULL) != E_POINTER) {
        fprintf(stderr, "a NULL calibration without samples is not E_POINTER\n");
        ++failures;
    }
    {
        /* Starts non-NULL so that the check below can tell a pointer the call cleared from one it
           left alone; it is never dereferenced. */
        veltrox_prepared* prepared = (veltrox_prepared*)ft; /* overwritten on failure */
        if (veltrox_prepare(NULL, "N", "Nm", &prepared, NULL) != E_POINTER || prepared != NULL) {
            fprintf(stderr, "preparing a NULL calibration is not E_POINTER with a NULL result\n");
            ++failures;
        }
        if (veltrox_prepared_convert(NULL, volts, 1, 6, ft, 6, 1, NULL) != E_POINTER) {
            fprintf(stderr, "converting through a NULL prepared conversion is not E_POINTER\n");
            ++failures;
        }
        /* Either call returning another code counts as one failure, and the second is skipped if
           the first already failed. */
        if (veltrox_prepared_convert_rows(NULL, volts, 6, 1, 6, ft, 6, 1, NULL) != E_POINTER ||
            veltrox_convert_rows(NULL, volts, 6, 1, 6, ft, 6, NULL, NULL, 1, NULL) != E_POINTER) {
            fprintf(stderr, "the functions of both lengths take a NULL object\n");
            ++failures;
        }
        if (veltrox_prepared_axes(NULL) != 0 || veltrox_prepared_channels(NULL) != 0) {
            fprintf(stderr, "a NULL prepared conversion has axes or channels\n");
            ++failures;
        }
        /* No result is checked here: the test only needs both calls to return without crashing. */
        veltrox_prepared_addref(NULL);
        veltrox_prepared_release(NULL);
    }
    return failures == 0 ? 0 : 1;
}
