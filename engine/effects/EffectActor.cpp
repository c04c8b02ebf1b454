#include "engine/effects/EffectActor.h"

#include <utility>

#include "engine/core/Watched.h"
#include "engine/core/dbg/Print.h"
#include "engine/effects/kRXEffectResource.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::EffectActor, engine::ActorBase, "engine::EffectActor")

namespace engine {

EffectActor::EffectActor() = default;

EffectActor::~EffectActor() = default;

void EffectActor::setEffect(const URI& uri) {
    if (std::shared_ptr<kRXEffectResource> effect = Resources::instance().get<kRXEffectResource>(uri)) {
        setEffect(std::move(effect));
    }
}

void EffectActor::setEffect(std::shared_ptr<kRXEffectResource> effect) {
    m_effect = std::move(effect);
    if (!m_effect) {
        return;
    }
    (void)m_effect->spawn(this);
    // The effect's tree may live under another owner and outlast this actor: the end report finds
    // the actor through a link that reads null once it is gone.
    m_effect->getEndSignal().connect([actor = Watched<ActorBase>(this)](kRXEffectResource* ended) {
        if (auto* const self = static_cast<EffectActor*>(actor.get())) {
            self->onEffectEnd(ended);
        }
    });
}

void EffectActor::play() {
    if (m_effect) {
        m_effect->play();
    }
    dbg::print("EffectActor::play - clicked");
}

void EffectActor::pause() {
    if (m_effect) {
        m_effect->pause();
    }
    dbg::print("EffectActor::pause - clicked");
}

void EffectActor::stop() {
    if (m_effect) {
        m_effect->stop();
    }
    dbg::print("EffectActor::stop - clicked");
}

void EffectActor::seek(float seconds) {
    if (m_effect) {
        m_effect->seek(seconds);
    }
    dbg::print("EffectActor::seek - clicked");
}

void EffectActor::setLooping(bool looping) {
    if (m_effect) {
        m_effect->setLooping(looping);
    }
}

bool EffectActor::isLooping() const {
    return m_effect && m_effect->isLooping();
}

void EffectActor::onEffectEnd(kRXEffectResource* /*effect*/) {
    if (m_on_effect_end) {
        // A copy: the callback may replace itself.
        const EndCallback callback = m_on_effect_end;
        callback(this);
    }
}

}  // namespace engine
