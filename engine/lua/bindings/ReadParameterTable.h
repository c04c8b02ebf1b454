#pragma once
// A script table as a list of load parameters, for the bindings that load resources with
// parameters given by scripts.

#include "engine/resources/LoadOptions.h"
#include "krlb/Ref.h"

namespace engine::lua {

// Appends an entry for every pair of `table` whose key is a string, in the VM's traversal order:
// booleans as bool, numbers and numeric strings as float, other strings as std::string, and any
// other value (a table, a function, an object) as the int 0. Other keys are skipped; a value that
// is no table appends nothing.
void readParameterTable(const krlb::Ref& table, LoadOptions& list);

}  // namespace engine::lua
