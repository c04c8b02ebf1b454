/*
 * Gives willSubmit an empty default, so that a subclass need implement only filter.
 */
#include "engine/scene/RenderListFilter.h"

namespace engine {

RenderListFilter::~RenderListFilter() = default;

void RenderListFilter::willSubmit(const renderer::RenderPassState& /*pass*/,
                                  const std::vector<renderer::RenderQueueEntry*>& /*entries*/) {}

}  // namespace engine
