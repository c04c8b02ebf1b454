#pragma once
// Script runs of the platform bindings in a process of their own, since the services live in the
// process-wide service manager, which starts once a process.
//
// The parent writes the program's folders into a temporary folder (the bundle's "serviceconfigs"
// among them) and runs its own test program again with one disabled test, which calls
// runPlatformScriptChild: it points the program's folders there, starts the services as a program
// does, binds lstring and the platform classes and runs the script. What the script prints with
// out(...) comes back as "OUT:" lines; pump() delivers the services' results as the result pumps
// would; text(l) gives an lstring's UTF-8 text; hostile() (when asked for) runs the hostile-value table and
// gives "none" or its failures.

#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "tests/krlb/hostile/HostileValues.h"

namespace kr::test {

struct PlatformChildHooks {
    lua_CFunction pump = nullptr;
    std::vector<HostileClass> hostile;
    // The least number of members the hostile table must reach.
    int hostileMembers = 0;
    // Further global functions of the test's own.
    std::vector<std::pair<const char*, lua_CFunction>> functions;
};

// In the child (the disabled test's body).
void runPlatformScriptChild(const PlatformChildHooks& hooks);

// In the parent: the "OUT:" lines of a run of `script` joined by "|", with the folders under `root`
// and `childTest` the disabled test's full name ("Suite.DISABLED_Run"). Standard output of the child
// is kept whole in `output` when given.
[[nodiscard]] std::string runPlatformScript(const std::string& root, const std::string& childTest,
                                            const std::string& script, bool withHostile = false,
                                            std::string* output = nullptr);

}  // namespace kr::test
