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
 *     double volts[1000 * 7], ft[1000 * 6];
 *     EXCEPINFO error;
 *     HRESULT hr = veltrox_convert_rows(calibration, volts, 1000 * 7, 1000, 7,
 *                                       ft, 1000 * 6, "N", "Nm", 1, &error);
 *     if (FAILED(hr)) { report error.bstrDescription; SysFreeString the three BSTRs; }
 *
 * The functions ending in _rows take the length of both buffers and refuse
 * a layout that does not fit them, naming the lengths.  The older functions
 * take only the output's length and trust the caller that voltages holds
 * samples * channelsPerSample values: a buffer laid out with another width
 * is read with the width given.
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
 * (outLength) and must not overlap voltages.  The function trusts the caller
 * that voltages holds samples * channelsPerSample values, as it cannot see
 * that buffer's length; veltrox_convert_rows checks it.  forceUnits and torqueUnits are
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
 * Converts samples rows of channelsPerSample voltages, which voltages holds
 * in exactly voltagesLength values, into samples rows of forces and
 * torques in out, which holds exactly samples * NumAxes values (outLength),
 * on up to threads threads (0: one per hardware thread; small batches use
 * fewer); otherwise as veltrox_convert_batch_threads.
 *
 * A layout that does not fit is errUnknown "Internal error: Invalid
 * procedure call or argument" with what does not fit after it:
 *   "... (7000 voltages for 1000 samples of 6 channels: 6000 expected)",
 *   "... (5994 results for 1000 samples of 6 axes: 6000 expected)",
 *   "... (0 channels per sample)".
 * The other errors are those of veltrox_convert_batch.  voltages and out
 * may be NULL when their length is 0.
 */
VELTROX_API HRESULT veltrox_convert_rows(IDispatch* calibration, const double* voltages,
                                         size_t voltagesLength, size_t samples,
                                         size_t channelsPerSample, double* out, size_t outLength,
                                         const char* forceUnits, const char* torqueUnits,
                                         unsigned threads, EXCEPINFO* error);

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

/*
 * A prepared conversion: a snapshot of a calibration's conversion for one
 * pair of units (working matrix, stored bias, temperature compensation,
 * tool transforms), which never changes after it is made.  Any number of
 * threads may convert through one prepared conversion at the same time,
 * without a lock; changes to the calibration after veltrox_prepare do not
 * reach it.  Each sample gives exactly the result of ConvertToFT with the
 * calibration as it was when prepared.
 *
 *     veltrox_prepared* prepared = NULL;
 *     EXCEPINFO error;
 *     HRESULT hr = veltrox_prepare(calibration, "N", "Nm", &prepared, &error);
 *     ... on any number of threads:
 *     hr = veltrox_prepared_convert_rows(prepared, volts, 1000 * 7, 1000, 7, ft, 1000 * 6,
 *                                        1, &error);
 *     ...
 *     veltrox_prepared_release(prepared);
 */
typedef struct veltrox_prepared veltrox_prepared;

/*
 * Prepares the conversion of calibration into forceUnits and torqueUnits
 * (UTF-8; NULL or "" for the calibration's current ForceUnits or
 * TorqueUnits).  On success *prepared holds one reference, which the caller
 * gives back with veltrox_prepared_release.  The calibration is only read,
 * its working-matrix cache included, so several threads may prepare from one
 * calibration that none of them changes.
 *
 * Returns S_OK, or:
 *   E_POINTER      calibration or prepared is NULL;
 *   E_NOINTERFACE  calibration is not a Calibration of this library;
 *   otherwise the number of the error that ConvertToFT raises for the steps
 *   every sample shares (errBadUnits for an unknown unit, errUnknown
 *   "Internal error: ..." for a failure of the working matrix or of the
 *   stored bias), with error (when not NULL) filled as for
 *   veltrox_convert_batch.  *prepared is NULL after every failure.
 */
VELTROX_API HRESULT veltrox_prepare(IDispatch* calibration, const char* forceUnits,
                                    const char* torqueUnits, veltrox_prepared** prepared,
                                    EXCEPINFO* error);

/*
 * Converts samples rows of channelsPerSample voltages, laid out as for
 * veltrox_convert_batch, into samples rows of veltrox_prepared_axes results
 * in out, which holds exactly that many values (outLength) and must not
 * overlap voltages; on up to threads threads (0: one per hardware thread;
 * small batches use fewer).  Like veltrox_convert_batch it trusts the caller
 * with the length of voltages; veltrox_prepared_convert_rows checks it.
 * channelsPerSample is the calibration's gauge count, or that count plus one
 * with the thermistor reading last; while temperature compensation is on it
 * must be the latter (veltrox_prepared_channels).
 *
 * Returns S_OK, or:
 *   E_POINTER      prepared is NULL, or voltages or out is NULL while
 *                  samples is not 0;
 *   otherwise the number of the error, with error filled as for
 *   veltrox_convert_batch: errBadVoltages "n voltage channels expected."
 *   (n = veltrox_prepared_channels) for any other channelsPerSample;
 *   errUnknown "Internal error: Invalid procedure call or argument" for an
 *   outLength other than samples * veltrox_prepared_axes; an error of a
 *   row's own values names the first such row, counted from 0, after the
 *   description ("Internal error: Division by zero (row 41)").  When a call
 *   fails, the rows of out before the named row hold their results and the
 *   others are unspecified.
 */
VELTROX_API HRESULT veltrox_prepared_convert(const veltrox_prepared* prepared,
                                             const double* voltages, size_t samples,
                                             size_t channelsPerSample, double* out,
                                             size_t outLength, unsigned threads, EXCEPINFO* error);

/*
 * veltrox_prepared_convert for a voltages buffer of exactly voltagesLength
 * values: a length other than samples * channelsPerSample is refused as
 * veltrox_convert_rows refuses it, naming the lengths ("Internal error:
 * Invalid procedure call or argument (7000 voltages for 1000 samples of 6
 * channels: 6000 expected)"), as is an outLength other than samples *
 * veltrox_prepared_axes.  channelsPerSample follows the rule of
 * veltrox_prepared_convert: the gauge count plus one (the thermistor
 * reading last) always fits; the gauge count alone only while temperature
 * compensation is off.  voltages and out may be NULL when their length is 0.
 */
VELTROX_API HRESULT veltrox_prepared_convert_rows(const veltrox_prepared* prepared,
                                                  const double* voltages, size_t voltagesLength,
                                                  size_t samples, size_t channelsPerSample,
                                                  double* out, size_t outLength, unsigned threads,
                                                  EXCEPINFO* error);

/* The results of one sample (the calibration's NumAxes); 0 for NULL. */
VELTROX_API size_t veltrox_prepared_axes(const veltrox_prepared* prepared);

/*
 * The fewest values one sample holds: the gauge count, plus one for the
 * thermistor reading while temperature compensation is on; 0 for NULL.  A
 * row of the gauges and the thermistor reading (the gauge count plus one)
 * is taken whether or not compensation is on.
 */
VELTROX_API size_t veltrox_prepared_channels(const veltrox_prepared* prepared);

/* Takes one more reference, or gives one back (the last ends the snapshot); NULL is ignored. */
VELTROX_API void veltrox_prepared_addref(veltrox_prepared* prepared);
VELTROX_API void veltrox_prepared_release(veltrox_prepared* prepared);

#ifdef __cplusplus
}
#endif

#endif /* VELTROX_BATCH_H */
