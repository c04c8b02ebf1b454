#include "engine/localization/LocaleNode.h"

KR_CLASS_IMPL(engine::localization::LocaleNode, engine::class_base, "engine::localization::LocaleNode")

namespace engine::localization {

LocaleNode::~LocaleNode() = default;

}  // namespace engine::localization
