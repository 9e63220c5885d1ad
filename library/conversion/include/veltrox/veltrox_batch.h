/*
 * Batch conversion for hosts written in C (or any language that calls C):
 * many samples converted in one call, with exactly the result that
 * ConvertToFT gives for each sample on its own.
 *
 * The host holds a Calibration as the IDispatch* it received from
 * Calibrations.Item (by IDispatch::Invoke, DISPID 0).  Samples are laid out
 * row by row: sample s occupies voltages[s * channelsPerSample] to
 * voltages[s * channelsPerSample + channelsPerSample - 1], gauge channel 0
 * first and, while temperature compensation is on, the thermistor reading
 * last.  Its results go to out[s * axes] to out[s * axes + axes - 1], one per
 * axis of the calibration in the order of its AxisName(1), AxisName(2), ...
 * (axes being its NumAxes).
 *
 *     double volts[1000 * 6], ft[1000 * 6];
 *     EXCEPINFO error;
 *     HRESULT hr = veltrox_convert_batch(calibration, volts, 1000, 6, ft, 1000 * 6,
 *                                        "N", "Nm", &error);
 *     if (FAILED(hr)) { report error.bstrDescription; SysFreeString the three BSTRs; }
 */
#ifndef VELTROX_BATCH_H
#define VELTROX_BATCH_H

#include <stddef.h>

#include <automation/abi.h>
#include <veltrox/veltrox.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Converts samples rows of channelsPerSample voltages into samples rows of
 * forces and torques in out, which holds exactly samples * NumAxes values
 * (outLength) and must not overlap voltages.  forceUnits and torqueUnits are
 * UTF-8 unit names; NULL or "" stands for the calibration's current
 * ForceUnits or TorqueUnits.  The calibration's stored bias, temperature
 * compensation setting and tool transforms apply to every row, as in
 * ConvertToFT; the calibration's working-matrix cache is used and updated as
 * ConvertToFT uses it.
 *
 * Returns S_OK, or:
 *   E_POINTER      calibration is NULL, or voltages or out is NULL while
 *                  samples is not 0;
 *   E_NOINTERFACE  calibration is not a Calibration of this library;
 *   otherwise the number of the conversion's error as an HRESULT (one of
 *   ErrorConstants, such as VELTROX_errBadVoltages, or 0x800A0000 + n for a
 *   run-time error n), with error (when not NULL) filled as IDispatch::Invoke
 *   fills its EXCEPINFO: scode, bstrSource, bstrDescription, dwHelpContext.
 *   The caller frees the BSTRs with SysFreeString.
 *
 * The errors are those of ConvertToFT (errBadVoltages "7 voltage channels
 * expected.", errBadUnits, errUnknown "Internal error: ...").  An error that
 * a row's own values cause names the first such row, counted from 0, after
 * the description: "Internal error: Division by zero (row 41)"; number and
 * help context are those of the error itself.  Errors of the steps common to
 * all rows (units, the working matrix, the stored bias) name no row.  When a
 * call fails, the rows of out before the named row hold their results and
 * the others are unspecified.  A layout that does not fit (channelsPerSample
 * 0, outLength other than samples * NumAxes) is errUnknown "Internal error:
 * Invalid procedure call or argument".
 */
VELTROX_API HRESULT veltrox_convert_batch(IDispatch* calibration, const double* voltages,
                                          size_t samples, size_t channelsPerSample, double* out,
                                          size_t outLength, const char* forceUnits,
                                          const char* torqueUnits, EXCEPINFO* error);

/*
 * veltrox_convert_batch on up to threads threads (0: one per hardware
 * thread), each converting a run of consecutive rows.  Results, errors and
 * the row an error names are exactly those of veltrox_convert_batch; small
 * batches use fewer threads.  The calibration must not be used from another
 * thread during the call.
 */
VELTROX_API HRESULT veltrox_convert_batch_threads(IDispatch* calibration, const double* voltages,
                                                  size_t samples, size_t channelsPerSample,
                                                  double* out, size_t outLength,
                                                  const char* forceUnits, const char* torqueUnits,
                                                  unsigned threads, EXCEPINFO* error);

#ifdef __cplusplus
}
#endif

#endif /* VELTROX_BATCH_H */
