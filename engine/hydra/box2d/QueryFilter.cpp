#include "engine/hydra/box2d/QueryFilter.h"

namespace engine::hydra::box2d {

const QueryFilter& QueryFilter::all() {
    static const QueryFilter filter{false, 0xffff, false, true};
    return filter;
}

const QueryFilter& QueryFilter::dynamicBodies() {
    static const QueryFilter filter{true, 0xffff, false, true};
    return filter;
}

const QueryFilter& QueryFilter::dynamicBodiesLowP() {
    static const QueryFilter filter{true, 0xffff, false, false};
    return filter;
}

}  // namespace engine::hydra::box2d
