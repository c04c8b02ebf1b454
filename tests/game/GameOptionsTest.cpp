/*
 * Checks that the sound and music settings reach the disk when they change and survive a restart.
 * The options live in one process-wide instance, which start() replaces by a new one over a new
 * storage backend. What was stored is then read through a separate backend on the same file, so
 * the instance's own memory cannot answer for the disk.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/storage/FileStorageBackend.h"
#include "game/GameOptions.h"
#include "tests/support/ProgramFolders.h"

namespace {

using game::GameOptions;

class GameOptionsTest : public ::testing::Test {
protected:
    // The instance outlives the test object unless it is destroyed here. This body runs before
    // m_folders is torn down, so the options go while their folder is still there.
    ~GameOptionsTest() override { GameOptions::destroyInstance(); }

    static GameOptions& start() {
        // Without this the second start() of the test would not have to read the file again.
        GameOptions::destroyInstance();
        GameOptions::createInstance(
            std::make_unique<engine::storage::FileStorageBackend>("userdata/options", false));
        return *GameOptions::instance();
    }
    [[nodiscard]] std::string file() const { return m_folders.documents() + "/userdata/options"; }
    [[nodiscard]] bool written() const { return ::access(file().c_str(), F_OK) == 0; }
    [[nodiscard]] bool stored(const char* key) const {
        // A new reader per call sees the file as it is now. A missing key reads as true, the same
        // value a first start has.
        const engine::storage::FileStorageBackend reader(file(), true);
        return reader.getBool(true, key, "options");
    }

    kr::test::ProgramFolders m_folders;
};

// A setting is written, with the file, only when it changes: the file is removed after each write, so
// a setter that wrote anyway would bring it back.
TEST_F(GameOptionsTest, ASettingIsWrittenOnlyWhenItChanges) {
    EXPECT_EQ(GameOptions::instance(), nullptr);
    GameOptions& options = start();
    EXPECT_TRUE(options.isSoundOn());
    EXPECT_TRUE(options.isMusicOn());
    struct Step {
        bool sound;
        bool music;
        bool writes;
    };
    // Each step that writes changes exactly one setting of the step before, for example sound in
    // the second and music in the fourth.
    for (const Step& step : {Step{true, true, false}, Step{false, true, true}, Step{false, true, false},
                             Step{false, false, true}, Step{true, false, true}, Step{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << step.sound << step.music);
        (void)::unlink(file().c_str());
        options.setSoundOn(step.sound);
        options.setMusicOn(step.music);
        EXPECT_EQ(written(), step.writes);
        if (step.writes) {
            EXPECT_EQ(stored("sound"), step.sound);
            EXPECT_EQ(stored("music"), step.music);
        }
        EXPECT_EQ(options.isSoundOn(), step.sound);
        EXPECT_EQ(options.isMusicOn(), step.music);
    }
    // These values are the reverse of the last step's.
    options.setMusicOn(true);
    options.setSoundOn(false);
    GameOptions& restarted = start();
    EXPECT_FALSE(restarted.isSoundOn());
    EXPECT_TRUE(restarted.isMusicOn());
}

}  // namespace
