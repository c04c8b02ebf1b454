#pragma once
// The player's settings of sound and music, in the options file "userdata/options" (group
// "options", keys "sound" and "music", both true until set). A setting is written, and the file
// with it, only when it changes. One record for the process, made at start-up.

#include <memory>

#include "engine/core/LifeTracked.h"

namespace engine::storage {
class FileStorageBackend;
}  // namespace engine::storage

namespace game {

class GameOptions : public engine::LifeTracked {
public:
    static constexpr const char* kFileName = "userdata/options";
    static constexpr const char* kGroup = "options";
    static constexpr const char* kSoundKey = "sound";
    static constexpr const char* kMusicKey = "music";

    // The first call makes the record over `backend`; a later one lets `backend` go.
    static void createInstance(std::unique_ptr<engine::storage::FileStorageBackend> backend);
    // Null before createInstance.
    [[nodiscard]] static GameOptions* instance();
    // Ends the record (the end of the program, or of a test), so that a later createInstance makes
    // a new one.
    static void destroyInstance();

    GameOptions(const GameOptions&) = delete;
    GameOptions& operator=(const GameOptions&) = delete;
    ~GameOptions();

    [[nodiscard]] bool isSoundOn() const;
    void setSoundOn(bool on);
    [[nodiscard]] bool isMusicOn() const;
    void setMusicOn(bool on);

    [[nodiscard]] engine::storage::FileStorageBackend& backend() const { return *m_backend; }

private:
    explicit GameOptions(std::unique_ptr<engine::storage::FileStorageBackend> backend);
    void setOption(const char* key, bool on);

    std::unique_ptr<engine::storage::FileStorageBackend> m_backend;
};

}  // namespace game
