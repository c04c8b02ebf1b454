/*
 * Exposes the message base and the property-gathering message to Lua. Scripts can construct the
 * latter from a Property pointer.
 */
#include "engine/hydra/MessageBindings.h"

#include "engine/hydra/BindingHelpers.h"
#include "engine/hydra/GameObject_GatherPropertiesMessage.h"
#include "engine/hydra/Message.h"
#include "engine/hydra/Property.h"
#include "krlb/ClassBinder.h"

namespace engine::hydra {

namespace {

using GatherProperties = GameObject_GatherPropertiesMessage;

int populateFrom(lua_State* L) {
    (void)detail::self<GatherProperties>(L);
    return detail::noResult(L);
}

}  // namespace

void registerMessageBindings(lua_State* L) {
    (void)detail::bindClass<Message>(L, "Message");
    // Root is bound through its getter alone, so scripts read it but cannot assign it. Scripts
    // reach populateFrom through krlb::guard.
    detail::bindClass<GatherProperties>(L, "GameObject_GatherPropertiesMessage")
        .constructor<Property*>()
        .readOnly<&GatherProperties::getProperties>("root")
        .method("populateFrom", krlb::guard<&populateFrom>);
}

}  // namespace engine::hydra
