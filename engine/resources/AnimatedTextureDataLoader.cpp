/*
 * Reads a flip-book's JSON into shared animation data and makes players on top of it. Loading
 * reads the file's bytes, and parsing fills frames and animations with lenient readers that put
 * defaults in place of missing or mistyped members. A strict check then refuses what cannot be
 * played and turns the key frames' frame names into indices. Instantiating wraps the loaded data
 * in a new player, so the parsing is done once however many players share the result.
 */
#include "engine/resources/AnimatedTextureDataLoader.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include <json/value.h>

#include "engine/core/dbg/Print.h"
#include "engine/files/File.h"
#include "engine/files/FileSystem.h"
#include "engine/resources/ResourceJson.h"
#include "engine/resources/TextureAnimation.h"

KR_CLASS_IMPL(engine::AnimatedTextureDataLoader, engine::BasicResourceLoader,
              "engine::AnimatedTextureDataLoader")

namespace engine {

namespace {

// A missing key and a parent that is not an object both yield the same static null, so lookups can
// be chained without tests between them. The reference otherwise points into the parsed document
// and must not outlive it.
const Json::Value& member(const Json::Value& object, const char* key) {
    static const Json::Value null;
    // JsonCpp's find accepts only an object or null, so other types have to be turned away first.
    if (!object.isObject()) {
        return null;
    }
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found != nullptr ? *found : null;
}

std::string text(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    return value.isString() ? value.asString() : std::string();
}

// Booleans count as 1 and 0; strings, arrays, objects and missing members give 0. A key frame
// without a duration therefore reaches check as 0 and is refused there.
float number(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    if (value.isBool()) {
        return value.asBool() ? 1.0F : 0.0F;
    }
    if (!value.isNumeric()) {
        return 0.0F;
    }
    // Numbers beyond float's range become infinities; the checks refuse them where it matters.
    const double real = value.asDouble();
    // The range test comes before the cast because converting a double outside float's range is
    // undefined in C++. A duration of 1e39 becomes infinity, which check refuses.
    if (std::fabs(real) > std::numeric_limits<float>::max()) {
        return real > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(real);
}

// A missing or mistyped pair reads as (0, 0), since each component falls back to 0 on its own.
Vector2<float> pair(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    return {number(value, "x"), number(value, "y")};
}

// The object elements of an array member; null elements count as objects of defaults.
template <class Read>
void forEachObject(const Json::Value& object, const char* key, Read read) {
    const Json::Value& array = member(object, key);
    if (!array.isArray()) {
        return;
    }
    for (const Json::Value& element : array) {
        // Elements of other types are skipped and take no index: in [{"name": "a"}, 5, {"name":
        // "b"}] frame b gets index 1, not 2. A null element is read as a nameless entry, which
        // check then refuses.
        if (element.isObject() || element.isNull()) {
            read(element);
        }
    }
}

// Stops at the first fault, so after false some key frames may hold resolved indices and others
// still the default 0. Only data that returned true should be played.
bool check(AnimatedTextureData& data) {
    if (data.frames.empty()) {
        dbg::print("animated texture json error: at least one frame must exist!");
        return false;
    }
    // Maps each frame name to its position in the frames vector. It must be complete before the
    // animations are walked, because key frames name their frames and are resolved through it.
    std::unordered_map<std::string, std::int32_t> frameIndex;
    for (std::size_t i = 0; i < data.frames.size(); ++i) {
        const std::string& name = data.frames[i].name;
        if (name.empty()) {
            dbg::print("animated texture json error: frame name cannot be an empty string!");
            return false;
        }
        // emplace leaves an existing entry alone and reports false, so one call both records the
        // name and detects a duplicate.
        if (!frameIndex.emplace(name, static_cast<std::int32_t>(i)).second) {
            dbg::print("animated texture json error: duplicate frame '%s' found!", name.c_str());
            return false;
        }
    }
    if (data.animations.empty()) {
        dbg::print("animated texture json error: at least one animation must exist!");
        return false;
    }
    std::unordered_map<std::string, bool> animationNames;
    for (AnimatedTextureData::Animation& animation : data.animations) {
        if (animation.name.empty()) {
            dbg::print("animated texture json error: animation name cannot be an empty string!");
            return false;
        }
        if (animationNames.contains(animation.name)) {
            dbg::print("animated texture json error: duplicate animation '%s' found!",
                       animation.name.c_str());
            return false;
        }
        if (animation.key_frames.empty()) {
            dbg::print("animated texture json error: animation '%s' must have at least one keyframe!",
                       animation.name.c_str());
            return false;
        }
        for (AnimatedTextureData::KeyFrame& keyFrame : animation.key_frames) {
            if (keyFrame.frame.empty()) {
                dbg::print("animated texture json error: keyframe frame cannot be an empty string!");
                return false;
            }
            const auto found = frameIndex.find(keyFrame.frame);
            if (found == frameIndex.end()) {
                dbg::print("animated texture json error: keyframe frame '%s' does not exist in frame list!",
                           keyFrame.frame.c_str());
                return false;
            }
            // A key frame that takes no time would let a player's update run without end.
            if (!(keyFrame.duration > 0.0F) || !std::isfinite(keyFrame.duration)) {
                // The condition negates a greater-than test instead of using less-or-equal so that
                // NaN, for which every ordered comparison is false, is refused too.
                dbg::print(
                    "animated texture json error: keyframe of animation '%s' must last a positive time!",
                    animation.name.c_str());
                return false;
            }
            // With frames "a" and "b", a key frame naming "b" gets 1 here. The index stays right
            // only while the frames keep their order.
            keyFrame.frame_index = found->second;
        }
        animationNames.emplace(animation.name, true);
    }
    return true;
}

}  // namespace

AnimatedTextureDataLoader& AnimatedTextureDataLoader::instance() {
    static AnimatedTextureDataLoader loader;
    return loader;
}

// Appends to the frames and animations already in `out`, so pass a fresh object. On false it may
// be partly filled and should be dropped, as load does.
bool AnimatedTextureDataLoader::parse(const std::string& bytes, AnimatedTextureData& out) {
    Json::Value root;
    if (!detail::parseResourceJson(bytes, root)) {
        dbg::print("animated texture json error: parsing failed!");
        return false;
    }
    // A null document passes this test but yields no frames, so check refuses it with its own
    // message.
    if (!(root.isObject() || root.isNull())) {
        dbg::print("animated texture json error: the file is not a JSON object!");
        return false;
    }
    forEachObject(root, "frames", [&out](const Json::Value& element) {
        AnimatedTextureData::Frame frame;
        frame.name = text(element, "name");
        frame.offset = pair(element, "offset");
        frame.size = pair(element, "size");
        frame.transform = AnimatedTextureData::frameTransform(frame.offset, frame.size);
        out.frames.push_back(std::move(frame));
    });
    forEachObject(root, "animations", [&out](const Json::Value& element) {
        AnimatedTextureData::Animation animation;
        animation.name = text(element, "name");
        const Json::Value& loops = member(element, "loops");
        // Anything but a JSON boolean keeps the default of looping: 0 and "false" both still loop.
        animation.loops = loops.isBool() ? loops.asBool() : true;
        forEachObject(element, "key_frames", [&animation](const Json::Value& keyElement) {
            AnimatedTextureData::KeyFrame keyFrame;
            keyFrame.frame = text(keyElement, "frame");
            keyFrame.duration = number(keyElement, "duration");
            animation.key_frames.push_back(std::move(keyFrame));
        });
        out.animations.push_back(std::move(animation));
    });
    return check(out);
}

LoadResult AnimatedTextureDataLoader::load(Resources& /*resources*/, const ResourceFetchFunction& /*fetch*/,
                                           const URI& requested, const URI& file,
                                           const LoadOptions& /*options*/,
                                           const casting::class_info& /*wanted*/) {
    auto data = std::make_shared<AnimatedTextureData>(this, requested);
    const std::shared_ptr<File> opened = FileSystem::instance().open(file);
    std::string bytes;
    if (opened) {
        opened->readAll(bytes);
    }
    // A file that did not open leaves `bytes` empty and so fails in the same way as an empty or
    // malformed one.
    if (bytes.empty() || !parse(bytes, *data)) {
        return failed(requested, TextureAnimation::staticClassInfo());
    }
    // Filed under the class players are asked for, so that the next request finds it.
    return {data, requested, &TextureAnimation::staticClassInfo(), false, false};
}

// Each call makes a separate player holding the same shared data; a resource of another class
// gives an empty result.
InstanceResult AnimatedTextureDataLoader::instantiate(Resources& /*resources*/,
                                                      const ResourceFetchFunction& /*fetch*/,
                                                      const std::shared_ptr<Resource>& resource) {
    auto data = casting::fast_cast<AnimatedTextureData>(resource);
    if (!data) {
        return {};
    }
    return {std::make_shared<TextureAnimation>(this, data), true, false, nullptr};
}

}  // namespace engine
