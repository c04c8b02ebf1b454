/*
 * Answers each load with a new NullResource for the requested URI, fetching nothing and ignoring
 * the file, options and wanted class; one shared loader serves the whole process.
 */
#include "engine/resources/NullLoader.h"

#include "engine/resources/NullResource.h"

KR_CLASS_IMPL(engine::NullLoader, engine::BasicResourceLoader, "engine::NullLoader")

namespace engine {

NullLoader& NullLoader::instance() {
    // Initialised once, even when several threads ask first together.
    static NullLoader loader;
    return loader;
}

NullLoader::~NullLoader() = default;

LoadResult NullLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                            const URI& requested, const URI& /*file*/, const LoadOptions& /*options*/,
                            const casting::class_info& /*wanted*/) {
    return {std::make_shared<NullResource>(requested), requested, nullptr, true, false};
}

}  // namespace engine
