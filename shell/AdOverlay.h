#pragma once
// The ads of the local ad network drawn over the game: a game of its own above every other, whose
// camera covers the view in points and draws without clearing, with one plain quad for each ad on the
// network's screen (an interstitial over the whole view, a banner where its frame puts it, faded by
// its alpha), so that a person sees where an ad would be. The quads follow the screen once a frame.

#include <memory>
#include <vector>

#include "engine/math/Vector2.h"

namespace engine {
class BasicGame;
class Engine;
class SpriteActor;
}  // namespace engine

namespace platform::ads {
class LocalAdsService;
}

namespace shell {

class AdOverlay {
public:
    // The colours of the quads.
    static constexpr float kInterstitialColor[4] = {0.15F, 0.2F, 0.45F, 1.0F};
    static constexpr float kBannerColor[4] = {1.0F, 0.75F, 0.1F, 1.0F};

    // Null when the service manager has no "ads" service on the local network.
    // A positive `timeStep` moves the network's clock by that much each frame (the runner's
    // --time-step), else by the frame time.
    [[nodiscard]] static std::unique_ptr<AdOverlay> create(engine::Engine& engine,
                                                           const Vector2<int>& viewSize, double timeStep);
    AdOverlay(const AdOverlay&) = delete;
    AdOverlay& operator=(const AdOverlay&) = delete;
    ~AdOverlay();

    // The quads that showed at the last update.
    [[nodiscard]] std::size_t visibleQuads() const { return m_visible; }

private:
    AdOverlay(engine::Engine& engine, platform::ads::LocalAdsService& service, const Vector2<int>& viewSize);
    void update();

    engine::Engine& m_engine;
    platform::ads::LocalAdsService& m_service;
    float m_width;
    float m_height;
    engine::BasicGame* m_game = nullptr;
    std::vector<engine::SpriteActor*> m_quads;
    std::size_t m_visible = 0;
};

}  // namespace shell
