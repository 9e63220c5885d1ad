/* The batch conversion header compiles as C and its function links from C;
 * the arguments that need no calibration are checked as documented. */
#include <stdio.h>

#include <veltrox/veltrox_batch.h>

int main(void) {
    double volts[6] = {0};
    double ft[6] = {0};
    int failures = 0;
    if (veltrox_convert_batch(NULL, volts, 1, 6, ft, 6, "N", "Nm", NULL) != E_POINTER) {
        fprintf(stderr, "a NULL calibration is not E_POINTER\n");
        ++failures;
    }
    if (veltrox_convert_batch(NULL, NULL, 0, 6, NULL, 0, NULL, NULL, NULL) != E_POINTER) {
        fprintf(stderr, "a NULL calibration without samples is not E_POINTER\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
