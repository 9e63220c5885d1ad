/*
 * Holds the one module counter all callers share, built on first use.
 */
#include "identifiers.hpp"

namespace veltrox {

automation::ModuleCounter& Module() {
    static automation::ModuleCounter counter;
    return counter;
}

} // namespace veltrox
