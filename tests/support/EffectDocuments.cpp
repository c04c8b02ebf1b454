#include "tests/support/EffectDocuments.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/effects/kRXEffectResource.h"
#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/Protoc.h"
#include "tests/support/TempDir.h"

namespace kr::test {

namespace {

class EffectImageLoader final : public engine::BasicResourceLoader {
    KR_CLASS(EffectImageLoader, engine::BasicResourceLoader)

    [[nodiscard]] engine::LoadResult load(engine::Resources& /*resources*/,
                                          const engine::ResourceFetchFunction& /*fetch*/,
                                          const engine::URI& requested, const engine::URI& /*file*/,
                                          const engine::LoadOptions& /*options*/,
                                          const engine::casting::class_info& /*wanted*/) override {
        // Only the effects' own pictures: a loader answering every picture would hand later tests of
        // the same process a texture for files that do not exist.
        const std::string& path = requested.path();
        const bool picture = path.rfind("effect/img/", 0) == 0 || path.rfind("/effect/img/", 0) == 0;
        if (!picture || path.find("effect/img/missing") != std::string::npos) {
            return {};
        }
        auto texture = std::make_shared<engine::TextureResource>(Vector2<int>(kImageWidth, kImageHeight));
        return {std::move(texture), requested, nullptr, true, false};
    }
};

}  // namespace

}  // namespace kr::test

KR_CLASS_IMPL(kr::test::EffectImageLoader, engine::BasicResourceLoader, "kr::test::EffectImageLoader")

namespace kr::test {

namespace {

const TempDir& folder() {
    static const TempDir dir;
    static const bool ready = [] {
        static EffectImageLoader images;
        engine::Resources::instance().addLoader("png", engine::TextureResource::staticClassInfo(), &images,
                                                -1000);
        return static_cast<bool>(FolderArchonDb::mountFolder("effects", dir.path()));
    }();
    EXPECT_TRUE(ready);
    return dir;
}

}  // namespace

std::string writeEffectBytes(const std::string& name, const std::string& bytes) {
    (void)folder().write(name, bytes);
    const std::string uri = "effects://" + name;
    // The folder lives as long as the process: a name that an earlier test wrote with other bytes is
    // read afresh rather than found parsed.
    static std::map<std::string, std::string> written;
    const auto [at, added] = written.try_emplace(name, bytes);
    if (!added && at->second != bytes) {
        at->second = bytes;
        engine::Resources::instance().unload(engine::URI(uri), true);
    }
    return uri;
}

std::string writeEffect(const std::string& name, const std::string& text) {
    return writeEffectBytes(name + ".krx",
                            protocEncode("engine.serialization.protobuf.krx.EffectDocument", text));
}

std::shared_ptr<engine::kRXEffectResource> loadEffect(const std::string& name, const std::string& text) {
    return engine::Resources::instance().get<engine::kRXEffectResource>(engine::URI(writeEffect(name, text)));
}

}  // namespace kr::test
