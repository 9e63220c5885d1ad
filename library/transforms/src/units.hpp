// The unit vocabulary: name lookups that return conversion factors and write
// the canonical spelling back into the caller's string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "errors.hpp"

namespace veltrox::mdlPublic {

// Each returns the number of the named unit that make one reference unit
// (pound-force, inch-pound, inch, degree) and raises errBadUnits for any
// other name, leaving name unchanged.
double ForceFactor(std::string& name);  // "lbf" becomes "lb"
double TorqueFactor(std::string& name); // every spelling becomes its row's canonical one
double DistFactor(std::string& name);   // never rewritten
double AngleFactor(std::string& name);  // becomes "degrees" or "radians"

} // namespace veltrox::mdlPublic
