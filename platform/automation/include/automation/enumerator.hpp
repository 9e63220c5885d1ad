// An IEnumVARIANT over a snapshot of items, as the collections' NewEnum returns.
#pragma once

#include <vector>

#include <automation/com_object.hpp>
#include <automation/com_ptr.hpp>
#include <automation/variant.hpp>

namespace automation {

// Next hands out copies of the items in order; Skip, Reset and Clone behave as
// the interface prescribes (Next and Skip answer S_FALSE when fewer remain).
// The enumerator and each of its clones count as live objects of module, the
// library that hands them out.
AUTOMATION_API ComPtr<IUnknown> makeEnumerator(ModuleCounter& module, std::vector<Variant> items);

} // namespace automation
