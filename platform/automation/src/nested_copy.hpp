// Copies of variants and safe arrays that may hold arrays inside their
// variants, to a bounded depth.
#pragma once

#include <automation/abi.h>

namespace automation::detail {

// VariantCopy and SafeArrayCopy for data that lies `depth` arrays deep inside
// other arrays' variants.  An array deeper than kMaxArrayNesting is refused
// with E_INVALIDARG instead of being recursed into.
HRESULT copyVariant(VARIANT& dest, const VARIANT& src, int depth) noexcept;
HRESULT copyArray(SAFEARRAY* psa, SAFEARRAY** ppsaOut, int depth) noexcept;

} // namespace automation::detail
