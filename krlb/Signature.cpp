/*
 * Keeps one process-wide map from C function to its recorded parameters, filled by recordSignature
 * and read by signatureOf, which turns an entry into a separate result for the caller. A mutex
 * guards the map on both sides.
 */
#include "krlb/Signature.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace krlb {

namespace detail {

namespace {

struct Signatures {
    std::mutex mutex;
    std::unordered_map<lua_CFunction, SignatureRecord> entries;
};

Signatures& signatures() {
    // Built on first use, so recordSignature can also be called during static initialization.
    static Signatures all;
    return all;
}

}  // namespace

bool recordSignature(lua_CFunction f, SignatureRecord signature) {
    Signatures& all = signatures();
    const std::lock_guard<std::mutex> lock(all.mutex);
    // Recording the same function again replaces its entry.
    all.entries[f] = std::move(signature);
    return true;
}

}  // namespace detail

std::optional<Signature> signatureOf(lua_State* L, int index) {
    const lua_CFunction f = lua_tocfunction(L, index);
    if (f == nullptr) {
        return std::nullopt;
    }
    detail::SignatureRecord found;
    {
        detail::Signatures& all = detail::signatures();
        const std::lock_guard<std::mutex> lock(all.mutex);
        const auto entry = all.entries.find(f);
        if (entry == all.entries.end()) {
            return std::nullopt;
        }
        // Copied under the lock so that the conversion below runs without holding it.
        found = entry->second;
    }
    Signature signature;
    signature.dispatcher = found.dispatcher;
    for (const detail::CandidateRecord& candidate : found.candidates) {
        Candidate made;
        made.first = candidate.first;
        for (const detail::ParameterRecord& p : candidate.parameters) {
            Parameter parameter;
            parameter.kind = p.kind;
            // The name is read at query time, so className is left unset until defineClass has
            // named the record.
            if (p.record != nullptr && p.record->name != nullptr) {
                parameter.className = p.record->name;
            }
            parameter.acceptsNil = p.acceptsNil;
            parameter.acceptsConst = p.acceptsConst;
            made.parameters.push_back(std::move(parameter));
        }
        signature.candidates.push_back(std::move(made));
    }
    return signature;
}

}  // namespace krlb
