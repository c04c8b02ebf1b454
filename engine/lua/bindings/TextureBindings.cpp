/*
 * Gives scripts access to textures, the players that animate them and render targets. A script
 * gets a texture from the load function or from a render target, reaches its player through the
 * animation property, and steers it with reset, pause, resume and setSpeed; a state it has read
 * can be kept and passed to reset later. The small functions at the top reduce nested C++ members
 * to plain functions that the binder can name.
 */
#include "engine/lua/bindings/TextureBindings.h"

#include <cstdint>
#include <memory>

#include "engine/lua/bindings/TypedLoad.h"
#include "engine/math/Vector2.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/TextureAnimation.h"
#include "engine/resources/TextureResource.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using State = TextureAnimation::State;

// Whatever follows the class table is ignored.
int makeState(lua_State* L) {
    // The return value counts the results left on the stack: the one default-built state.
    krlb::push(L, State{});
    return 1;
}

// Script form without an argument: starting again from a default state spares the script from
// making one.
void resetFresh(TextureAnimation& animation) {
    animation.reset(State{});
}
void resetWith(TextureAnimation& animation, const State& state) {
    animation.reset(state);
}

bool isRendered(const RenderTarget& target) {
    return target.m_rendered_this_frame;
}
std::shared_ptr<TextureResource> targetTexture(const RenderTarget& target) {
    return target.getTextureInstance();
}

// The animation belongs to the texture: its script value shares the texture's ownership, so that a
// script holding the animation alone never reads a freed player.
std::shared_ptr<TextureAnimation> animationOf(lua_State* L, const std::shared_ptr<TextureResource>& texture) {
    // Checked before the texture is dereferenced below, so a null holder becomes a script error
    // about argument 1.
    if (!texture) {
        krlb::argumentError(L, 1, "TextureResource");
    }
    TextureAnimation* const animation = texture->getTextureAnimation();
    // The aliasing constructor points at the player but counts references on the texture, so
    // nothing tries to delete the player separately. A texture without a player gives null, not a
    // holder that keeps the texture alive for nothing.
    return animation != nullptr ? std::shared_ptr<TextureAnimation>(texture, animation) : nullptr;
}

void setWrap(TextureResource& texture, std::uint32_t wrap) {
    texture.setWrap(wrap);
}
std::uint32_t wrap(const TextureResource& texture) {
    return texture.getWrap();
}
void setFilter(TextureResource& texture, std::uint32_t filter) {
    texture.setFilter(filter);
}
std::uint32_t filter(const TextureResource& texture) {
    return texture.getFilter();
}
bool mipmaps(const TextureResource& texture) {
    return texture.getOptions().mipmaps;
}
std::int32_t format(const TextureResource& texture) {
    return texture.getOptions().format;
}
// Copies: a view into the texture would outlive it in a script that keeps the vector alone.
Vector2<int> size(const TextureResource& texture) {
    return texture.getSize();
}
Vector2<int> memorySize(const TextureResource& texture) {
    return texture.getMemorySize();
}

}  // namespace

void registerTextureBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Scope root(krlb::globals(L));
    krlb::defineClass<State>(root, "TextureAnimationState")
        .constructor(&makeState)
        .property<&State::animation>("animation")
        .property<&State::key_frame>("key_frame")
        .property<&State::timer>("timer")
        .property<&State::paused>("paused");

    using krlb::Fn;
    using krlb::Params;
    // No constructor is bound: a script gets a player from its texture. The two reset forms differ
    // in whether a state follows the player.
    krlb::defineClass<TextureAnimation>(root, "TextureAnimation")
        .method<&TextureAnimation::getState>("getState")
        .method("reset", krlb::overloads<Fn<&resetFresh, Params<TextureAnimation&>>,
                                         Fn<&resetWith, Params<TextureAnimation&, const State&>>>)
        .method<&TextureAnimation::pause>("pause")
        .method<&TextureAnimation::resume>("resume")
        .method<&TextureAnimation::setSpeed>("setSpeed");

    krlb::ClassBinder<RenderTarget>(L, "RenderTarget")
        .readOnly<&isRendered>("is_rendered")
        .readOnly<&targetTexture>("texture_resource");

    // Wrap and filter can be written, while mipmaps and format come from the texture's options and
    // are read-only.
    krlb::ClassBinder<TextureResource>(L, "TextureResource")
        .defStatic("load", typedLoad<TextureResource>)
        .readOnly<&animationOf>("animation")
        .property<&wrap, &setWrap>("wrap")
        .property<&filter, &setFilter>("filter")
        .readOnly<&mipmaps>("mipmaps")
        .readOnly<&format>("format")
        .method<&size>("getSize")
        .method<&memorySize>("getMemorySize")
        .constant("Format_RGBA", 0)
        .constant("Format_GrayAlpha", 2)
        .constant("Format_Alpha", 3)
        .constant("Format_Gray", 4)
        .constant("Format_Auto", 5)
        .constant("Wrap_ClampToEdge", 0)
        .constant("Wrap_Repeat", 1)
        .constant("Filter_Nearest", 0)
        .constant("Filter_Linear", 1);
}

}  // namespace engine::lua
