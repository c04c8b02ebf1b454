/*
 * Accepts a file only if its MD5 digest equals the one listed for its stored name in a fixed
 * table. A static subscription registers the provider under "scripts" when an Archon asks for
 * security providers. The constructor checks the table's order once, and validate then relies on
 * it for a binary search, reads the file whole and hands back a file made from the bytes it
 * hashed.
 */
#include "engine/archon/ScriptsArchonDbSecurityProvider.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/dbg/Print.h"
#include "engine/core/evt/Event.h"
#include "engine/files/Archon.h"
#include "engine/files/VerifiedFile.h"
#include "engine/serialization/Serialization.h"

namespace engine::detail {

namespace {

bool nameBefore(const ScriptsArchonDbSecurityProvider::Entry& entry, const char* name) {
    return std::strcmp(entry.name, name) < 0;
}

void registerScriptsProvider(void* /*userData*/, Archon* archon) {
    archon->registerSecurityProvider("scripts", std::make_unique<ScriptsArchonDbSecurityProvider>(
                                                    ScriptsArchonDbSecurityProvider::shippedTable()));
}

const evt::StaticSubscription<Archon*> g_register(&Archon::getSecurityProvidersEvent,
                                                  &registerScriptsProvider);

}  // namespace

// Looks for a neighbouring pair that does not strictly ascend, so duplicates count as disorder
// too: "a", "c", "b" fails at "c", "b". An empty table passes, but then no name is found in it.
// The comparison must stay the same strcmp order that nameBefore uses.
ScriptsArchonDbSecurityProvider::ScriptsArchonDbSecurityProvider(std::span<const Entry> table)
    : m_table(table),
      m_sorted(std::adjacent_find(table.begin(), table.end(), [](const Entry& a, const Entry& b) {
                   return std::strcmp(a.name, b.name) >= 0;
               }) == table.end()) {
    if (!m_sorted) {
        dbg::print(
            "ScriptsArchonDbSecurityProvider::ScriptsArchonDbSecurityProvider - WARNING - the digest table "
            "is "
            "not in name order; every file is refused");
    }
}

bool ScriptsArchonDbSecurityProvider::validate(const std::string& storedName, std::shared_ptr<File>& file) {
    if (!file || !m_sorted) {
        return false;
    }
    const auto found = std::lower_bound(m_table.begin(), m_table.end(), storedName.c_str(), &nameBefore);
    // lower_bound gives the first entry not before the name, which may be a different one, so
    // equality is tested separately.
    if (found == m_table.end() || storedName != found->name) {
        dbg::print("ScriptsArchonDbSecurityProvider::validate - WARNING - '%s' is not in the digest table",
                   storedName.c_str());
        return false;
    }
    if (file->getSize() > serialization::kTotalBytesLimit) {
        dbg::print("ScriptsArchonDbSecurityProvider::validate - WARNING - '%s' is larger than %d bytes",
                   storedName.c_str(), serialization::kTotalBytesLimit);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    file->readAll(bytes);
    if (md5Digest(bytes) != found->digest) {
        dbg::print("ScriptsArchonDbSecurityProvider::validate - WARNING - '%s' does not match its digest",
                   storedName.c_str());
        return false;
    }
    // The caller's pointer is replaced with a file over the very bytes that were hashed; reading
    // the source again could give different content.
    file = std::make_shared<VerifiedFile>(file->getURI(), std::move(bytes));
    return true;
}

}  // namespace engine::detail
