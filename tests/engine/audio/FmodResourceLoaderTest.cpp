/*
 * Follows audio URIs through the resource system to the loader that turns them into resources
 * holding a disk path, using the tones the fixture mounts. It then checks the run-time class tree
 * behind these types, and that sound pools and playlists belong to a different loader, which does
 * not load from a URI.
 */
#include <set>

#include "engine/audio/AudioResource.h"
#include "engine/audio/DefaultAudioResourceLoader.h"
#include "engine/audio/FmodResource.h"
#include "engine/audio/FmodResourceLoader.h"
#include "engine/audio/Playlist.h"
#include "engine/audio/SoundPool.h"
#include "engine/resources/Resources.h"
#include "tests/engine/audio/AudioTestFixture.h"

namespace {

using engine::FmodResource;
using engine::Resources;
using engine::URI;
using kr::test::AudioTestFixture;

// Adds nothing to the fixture, but its own name makes a separate suite, with the tone folder
// written before its first test and deleted after its last.
class FmodResourceLoaderTest : public AudioTestFixture {};

TEST_F(FmodResourceLoaderTest, MakesAResourceForEveryAudioFileOnDisk) {
    Resources& resources = Resources::instance();
    // Counted beforehand because Resources is shared by the whole process and may already hold
    // entries.
    const std::size_t alive = resources.getAliveEntryCount();
    for (const char* name : {"a.wav", "tone.m4a", "tone.mp3", "tone.mp2", "tone.ogg"}) {
        const URI uri("audio-test", name);
        const auto resource = resources.get<FmodResource>(uri);
        ASSERT_TRUE(resource) << name;
        EXPECT_EQ(resource->getPath(), s_dir->file(name));
        EXPECT_EQ(resource->getURI(), uri);
        // The loader is compared by address, so it must be the shared instance and not merely one
        // of the same class.
        EXPECT_EQ(resource->getLoader(), &engine::FmodResourceLoader::instance());
        // Nothing is filed: the next request makes a resource of its own.
        EXPECT_NE(resources.get<FmodResource>(uri), resource);
    }
    // Ten successful requests, two for each of five names, leave the count as it was.
    EXPECT_EQ(resources.getAliveEntryCount(), alive);

    // Without an extension, the registered ones are tried in turn.
    const auto found = resources.get<FmodResource>(URI("audio-test://tone"));
    // Four files are called "tone", and the .m4a one is expected to win. The resource keeps the
    // URI as requested, while its path shows the extension that was found.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getURI(), URI("audio-test://tone"));
    EXPECT_EQ(found->getPath().substr(found->getPath().rfind('.')), ".m4a");

    // In turn: no such file, an existing name with an extension it does not have, a path that
    // climbs out of the folder, and a scheme that is not mounted here.
    for (const char* uri :
         {"audio-test://missing.wav", "audio-test://a.flac", "audio-test://../a.wav", "elsewhere://a.wav"}) {
        EXPECT_FALSE(resources.get<FmodResource>(URI(uri))) << uri;
    }
}

TEST_F(FmodResourceLoaderTest, TheAudioClassesAreRegisteredWithTheirBases) {
    struct Case {
        const char* name;
        const char* base;
    };
    for (const Case& c :
         {Case{"engine::FmodResourceLoader", "engine::BasicResourceLoader"},
          Case{"engine::DefaultAudioResourceLoader", "engine::BasicResourceLoader"},
          Case{"engine::FmodResource", "engine::Resource"}, Case{"engine::AudioResource", "engine::Resource"},
          Case{"engine::SoundPool", "engine::AudioResource"},
          Case{"engine::Playlist", "engine::AudioResource"}}) {
        // Classes are looked up by their registered text names, so renaming one without updating
        // this list stops the test at the null check.
        const auto* record = engine::casting::class_registry::instance().findByName(c.name);
        const auto* base = engine::casting::class_registry::instance().findByName(c.base);
        ASSERT_NE(record, nullptr) << c.name;
        ASSERT_NE(base, nullptr) << c.base;
        EXPECT_TRUE(record->isA(*base)) << c.name;
    }
    const auto pool = m_audio.createSoundPool();
    const auto playlist = m_audio.createPlaylist();
    EXPECT_EQ(pool->getLoader(), &engine::DefaultAudioResourceLoader::instance());
    EXPECT_EQ(playlist->getLoader(), &engine::DefaultAudioResourceLoader::instance());
    EXPECT_EQ(pool->getURI(), URI());
    // Going through class_base first hides the static type, so the cast has to consult the class
    // tree. A pool is found to be a SoundPool but not a Playlist, although both derive from
    // AudioResource.
    EXPECT_NE(engine::SoundPool::fast_cast(static_cast<engine::class_base*>(pool.get())), nullptr);
    EXPECT_EQ(engine::Playlist::fast_cast(static_cast<engine::class_base*>(pool.get())), nullptr);
    // The file a.wav does exist, so the empty result comes from this loader and not from a missing
    // file.
    EXPECT_FALSE(engine::DefaultAudioResourceLoader::instance()
                     .load(Resources::instance(), {}, URI("audio-test://a.wav"), URI("audio-test://a.wav"),
                           {}, FmodResource::staticClassInfo())
                     .resource);
}

}  // namespace
