/*
 * Checks a loader that answers any request with a placeholder: load files a null resource under
 * the requested URI, instantiate hands that same resource back, and create makes nothing. The
 * resource made by load is the input of instantiate, so the assertion that it is not null has to
 * stop the test before the later steps use it.
 */
#include <gtest/gtest.h>

#include "engine/resources/NullLoader.h"
#include "engine/resources/NullResource.h"
#include "engine/resources/Resources.h"

namespace {

TEST(NullLoader, MakesANullResourceFiledUnderTheRequestedURI) {
    const engine::URI uri("assets://missing.png");
    const engine::ResourceFetchFunction fetch;
    engine::NullLoader& loader = engine::NullLoader::instance();
    EXPECT_EQ(&loader, &engine::NullLoader::instance());
    const engine::LoadResult result =
        loader.load(engine::Resources::instance(), fetch, uri, engine::URI("x://y"), {},
                    engine::Resource::staticClassInfo());
    ASSERT_NE(result.resource, nullptr);
    EXPECT_NE(engine::NullResource::exact_cast(result.resource.get()), nullptr);
    EXPECT_EQ(result.resource->getURI(), uri);
    EXPECT_EQ(result.resource->getLoader(), &loader);
    EXPECT_EQ(result.canonicalUri, uri);
    EXPECT_EQ(result.resourceClass, nullptr);
    EXPECT_TRUE(result.keepAsInstance);
    EXPECT_FALSE(result.secondFlag);

    const engine::InstanceResult instance =
        loader.instantiate(engine::Resources::instance(), fetch, result.resource);
    EXPECT_EQ(instance.resource, result.resource);
    EXPECT_FALSE(instance.registerInstance);
    EXPECT_EQ(instance.source, nullptr);
    const engine::LoadResult created = loader.create(engine::Resources::instance(), fetch, "png", nullptr, {},
                                                     engine::Resource::staticClassInfo());
    EXPECT_EQ(created.resource, nullptr);
    EXPECT_FALSE(created.canonicalUri.has_value());
}

}  // namespace
