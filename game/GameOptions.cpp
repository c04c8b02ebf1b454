/*
 * Keeps one settings record for the process and writes a changed setting through to its file at
 * once. Both setters go through setOption, and the getters ask the store each time, so there is no
 * second copy to keep in step.
 */
#include "game/GameOptions.h"

#include <utility>

#include "engine/storage/FileStorageBackend.h"

namespace game {

namespace {

std::unique_ptr<GameOptions>& theInstance() {
    // Local to the function, so it is constructed on first use, whatever the order of static
    // initialisation.
    static std::unique_ptr<GameOptions> s_instance;
    return s_instance;
}

}  // namespace

void GameOptions::createInstance(std::unique_ptr<engine::storage::FileStorageBackend> backend) {
    if (!theInstance() && backend) {
        theInstance().reset(new GameOptions(std::move(backend)));
    }
}

GameOptions* GameOptions::instance() {
    return theInstance().get();
}

void GameOptions::destroyInstance() {
    theInstance().reset();
}

GameOptions::GameOptions(std::unique_ptr<engine::storage::FileStorageBackend> backend)
    : m_backend(std::move(backend)) {}

GameOptions::~GameOptions() = default;

bool GameOptions::isSoundOn() const {
    return m_backend->getBool(true, kSoundKey, kGroup);
}

void GameOptions::setSoundOn(bool on) {
    setOption(kSoundKey, on);
}

bool GameOptions::isMusicOn() const {
    return m_backend->getBool(true, kMusicKey, kGroup);
}

void GameOptions::setMusicOn(bool on) {
    setOption(kMusicKey, on);
}

void GameOptions::setOption(const char* key, bool on) {
    // Uses the getters' default: switching on an option never set compares true with true and
    // writes nothing.
    if (m_backend->getBool(true, key, kGroup) == on) {
        return;
    }
    m_backend->setBool(on, key, kGroup);
    // A failed write stays in the store and is tried again with the next one.
    (void)m_backend->flush();
}

}  // namespace game
