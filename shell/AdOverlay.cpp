/*
 * Draws placeholder quads for the local ad network's ads. create() checks what the overlay depends
 * on; the constructor then builds a game with its own camera and registers a callback with the
 * engine, which runs update() each frame. update() reads the network's list of overlays and
 * matches a growing pool of sprites to it by index. The engine and the service are held by
 * reference and must outlive the overlay.
 */
#include "shell/AdOverlay.h"

#include "engine/renderer/OpenGLTextureLoader.h"
#include "engine/scene/BasicGame.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/SpriteActor.h"
#include "os/ads/LocalAdNetwork.h"
#include "platform/ads/LocalAdsService.h"
#include "platform/services/ServiceManager.h"

namespace shell {

std::unique_ptr<AdOverlay> AdOverlay::create(engine::Engine& engine, const Vector2<int>& viewSize,
                                             double timeStep) {
    auto* const service =
        platform::services::ServiceManager::instance().getService<platform::ads::LocalAdsService>(
            platform::ads::AdsService::kServiceName);
    // Tested here because the constructor dereferences the service and spawns under the root
    // without checking either.
    if (service == nullptr || engine.getRoot() == nullptr || viewSize.x <= 0 || viewSize.y <= 0) {
        return nullptr;
    }
    service->setFixedStep(timeStep);
    return std::unique_ptr<AdOverlay>(new AdOverlay(engine, *service, viewSize));
}

AdOverlay::AdOverlay(engine::Engine& engine, platform::ads::LocalAdsService& service,
                     const Vector2<int>& viewSize)
    : m_engine(engine),
      m_service(service),
      m_width(static_cast<float>(viewSize.x)),
      m_height(static_cast<float>(viewSize.y)) {
    // The network and the camera get the same size, so one point of an ad's frame is one world
    // unit.
    m_service.getNetwork().setViewSize(m_width, m_height);
    engine::ActorDescription description;
    description.label = "ads";
    m_game = engine::ActorBase::spawn(engine.getRoot(), std::make_unique<engine::BasicGame>(), description);
    auto* camera = engine::ActorBase::spawn(m_game, std::make_unique<engine::OrthographicCamera>());
    camera->setWorldSize({m_width, m_height});
    // A quad's depth is its index in m_quads, counted from 0, which these planes have to enclose.
    camera->setClippingPlanes({-100.0F, 100.0F});
    // Over the game's frame: nothing is cleared but the depth, so the quads are never hidden.
    camera->setClearColorOn(false);
    camera->setClearDepthOn(true);
    camera->setScene(m_game->getScene());
    // After every other frame work, so that the quads show the screen of this frame's ads.
    m_engine.addPostInputCallback(
        this, [this](engine::Engine&, float) { update(); }, 2000);
    // Places the quads once now, so that visibleQuads() has a value before the first frame.
    update();
}

AdOverlay::~AdOverlay() {
    // The callback captures this and was registered under it as the key, so it has to go before
    // the object does.
    m_engine.removeCallbacks(this);
}

void AdOverlay::update() {
    const os::ads::LocalAdNetwork& network = m_service.getNetwork();
    const std::vector<os::ads::Overlay> overlays = network.getOverlays();
    // The pool grows to the largest number of ads seen at once and does not shrink; surplus quads
    // are hidden below and used again later.
    while (m_quads.size() < overlays.size()) {
        auto* quad = engine::ActorBase::spawn(m_game->getScene(), std::make_unique<engine::SpriteActor>());
        quad->setTexture(engine::whiteTextureURI());
        m_quads.push_back(quad);
    }
    m_visible = 0;
    for (std::size_t i = 0; i < m_quads.size(); ++i) {
        engine::SpriteActor* const quad = m_quads[i];
        if (i >= overlays.size()) {
            quad->setHidden(true);
            continue;
        }
        // In a 320 by 480 view, a 320 by 50 banner at (0, 430) has its centre at x = 0 + 160 - 160
        // = 0 and y = 240 - (430 + 25) = -215.
        const os::ads::Overlay& ad = overlays[i];
        const float* const rgb =
            ad.kind == os::ads::Overlay::Interstitial ? kInterstitialColor : kBannerColor;
        const float alpha = ad.alphaAt(network.now());
        // Points from the view's top left to world units about its centre, y upwards; later ads on top.
        quad->setLocation({ad.frame.x + ad.frame.width * 0.5F - m_width * 0.5F,
                           m_height * 0.5F - (ad.frame.y + ad.frame.height * 0.5F), static_cast<float>(i)});
        quad->setSize({ad.frame.width, ad.frame.height});
        quad->setColor({rgb[0], rgb[1], rgb[2], rgb[3] * alpha});
        quad->setHidden(alpha <= 0.0F);
        if (alpha > 0.0F) {
            ++m_visible;
        }
    }
}

}  // namespace shell
