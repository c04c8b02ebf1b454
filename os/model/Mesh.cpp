#include "os/model/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace os::model {

namespace {

constexpr int kMaxComponents = 16;

template <class T>
void store(std::uint8_t* at, double value) {
    T converted{};
    if constexpr (std::is_floating_point_v<T>) {
        converted = static_cast<T>(value);
    } else {
        const double low = static_cast<double>(std::numeric_limits<T>::min());
        const double high = static_cast<double>(std::numeric_limits<T>::max());
        const double rounded = std::isnan(value) ? 0.0 : std::nearbyint(std::clamp(value, low, high));
        converted = static_cast<T>(rounded);
    }
    std::memcpy(at, &converted, sizeof(T));
}

template <class T>
double load(const std::uint8_t* at) {
    T value{};
    std::memcpy(&value, at, sizeof(T));
    return static_cast<double>(value);
}

double unit(double value) {
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

void writeComponent(MemberType type, std::uint8_t* at, double value) {
    switch (type) {
        case MemberType::Real32:
            store<float>(at, value);
            break;
        case MemberType::Int8:
            store<std::int8_t>(at, value);
            break;
        case MemberType::UInt8:
            store<std::uint8_t>(at, value);
            break;
        case MemberType::NormalUInt8:
            store<std::uint8_t>(at, unit(value) * 255.0);
            break;
        case MemberType::Int16:
            store<std::int16_t>(at, value);
            break;
        case MemberType::UInt16:
            store<std::uint16_t>(at, value);
            break;
        case MemberType::NormalUInt16:
            store<std::uint16_t>(at, unit(value) * 65535.0);
            break;
        case MemberType::Int32:
            store<std::int32_t>(at, value);
            break;
        case MemberType::UInt32:
            store<std::uint32_t>(at, value);
            break;
        case MemberType::End:
            break;
    }
}

// The scale of a normalized type, 1 for the others.
double normalScale(MemberType type) {
    switch (type) {
        case MemberType::NormalUInt8:
            return 255.0;
        case MemberType::NormalUInt16:
            return 65535.0;
        default:
            return 1.0;
    }
}

double readRaw(MemberType type, const std::uint8_t* at) {
    switch (type) {
        case MemberType::Real32:
            return load<float>(at);
        case MemberType::Int8:
            return load<std::int8_t>(at);
        case MemberType::UInt8:
        case MemberType::NormalUInt8:
            return load<std::uint8_t>(at);
        case MemberType::Int16:
            return load<std::int16_t>(at);
        case MemberType::UInt16:
        case MemberType::NormalUInt16:
            return load<std::uint16_t>(at);
        case MemberType::Int32:
            return load<std::int32_t>(at);
        case MemberType::UInt32:
            return load<std::uint32_t>(at);
        case MemberType::End:
            break;
    }
    return 0;
}

// The members before the first End, each checked to fit in the stride.
bool checkedMembers(const VertexLayout& layout, std::size_t stride, std::vector<const LayoutMember*>& out) {
    out.clear();
    for (const LayoutMember& member : layout) {
        if (member.type == MemberType::End) {
            break;
        }
        if (member.count < 1 || member.count > kMaxComponents || member.byte_offset < 0) {
            return false;
        }
        const std::size_t end =
            static_cast<std::size_t>(member.byte_offset) +
            static_cast<std::size_t>(member.count) * static_cast<std::size_t>(memberTypeSize(member.type));
        if (end > stride) {
            return false;
        }
        out.push_back(&member);
    }
    return true;
}

}  // namespace

int memberTypeSize(MemberType type) {
    switch (type) {
        case MemberType::Int8:
        case MemberType::UInt8:
        case MemberType::NormalUInt8:
            return 1;
        case MemberType::Int16:
        case MemberType::UInt16:
        case MemberType::NormalUInt16:
            return 2;
        case MemberType::Real32:
        case MemberType::Int32:
        case MemberType::UInt32:
            return 4;
        case MemberType::End:
            break;
    }
    return 0;
}

bool Mesh::copyVertices(const VertexLayout& layout, std::size_t stride, void* destination,
                        std::size_t destinationSize) const {
    std::vector<const LayoutMember*> members;
    if (vertices_freed || stride == 0 || !checkedMembers(layout, stride, members)) {
        return false;
    }
    const auto count = static_cast<std::size_t>(vertex_count);
    if (count > 0 && (destination == nullptr || count > destinationSize / stride)) {
        return false;
    }
    auto* bytes = static_cast<std::uint8_t*>(destination);
    if (count > 0) {
        std::memset(bytes, 0, count * stride);
    }
    for (const LayoutMember* member : members) {
        const std::string_view memberName = member->name != nullptr ? member->name : "";
        const std::vector<float>* source = nullptr;
        int width = 0;
        if (memberName == kPositionMember) {
            source = &vertices.positions, width = 3;
        } else if (memberName == kNormalMember) {
            source = &vertices.normals, width = 3;
        } else if (memberName == kDiffuseColorMember) {
            source = &vertices.colors, width = 4;
        } else if (memberName == kTextureCoordinates0Member) {
            source = &vertices.uv0, width = 2;
        } else if (memberName == kTextureCoordinates1Member) {
            source = &vertices.uv1, width = 2;
        } else if (memberName == kBoneWeightsMember) {
            source = &vertices.bone_weights, width = vertices.influences;
        }
        const bool boneIndices = memberName == kBoneIndicesMember;
        const int size = memberTypeSize(member->type);
        for (std::size_t v = 0; v < count; ++v) {
            std::uint8_t* at = bytes + v * stride + static_cast<std::size_t>(member->byte_offset);
            for (int c = 0; c < member->count; ++c, at += size) {
                double value = 0;
                if (boneIndices) {
                    if (vertices.influences > 0) {
                        if (c < vertices.influences) {
                            value = vertices.bone_indices[v * static_cast<std::size_t>(vertices.influences) +
                                                          static_cast<std::size_t>(c)];
                        }
                    }
                } else if (source == &vertices.bone_weights && vertices.influences == 0) {
                    value = c == 0 ? 1.0 : 0.0;
                } else if (source == &vertices.colors && source->empty()) {
                    value = 1.0;
                } else if (source != nullptr && !source->empty() && c < width) {
                    value = (*source)[v * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)];
                }
                writeComponent(member->type, at, value);
            }
        }
    }
    return true;
}

bool Mesh::copyIndices(int bytesPerIndex, void* destination, std::size_t destinationSize) const {
    if (indices_freed || (bytesPerIndex != 2 && bytesPerIndex != 4)) {
        return false;
    }
    const std::size_t count = indices.size();
    if (count > 0 &&
        (destination == nullptr || count > destinationSize / static_cast<std::size_t>(bytesPerIndex))) {
        return false;
    }
    auto* bytes = static_cast<std::uint8_t*>(destination);
    if (bytesPerIndex == 2) {
        if (std::any_of(indices.begin(), indices.end(), [](std::uint32_t i) { return i > 0xFFFF; })) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const auto index = static_cast<std::uint16_t>(indices[i]);
            std::memcpy(bytes + i * 2, &index, 2);
        }
    } else if (count > 0) {
        std::memcpy(bytes, indices.data(), count * 4);
    }
    return true;
}

bool normalizeBoneWeights(int count, const VertexLayout& layout, std::size_t stride, void* vertices,
                          std::size_t size) {
    std::vector<const LayoutMember*> members;
    if (count < 0 || stride == 0 || !checkedMembers(layout, stride, members)) {
        return false;
    }
    const auto found = std::find_if(members.begin(), members.end(), [](const LayoutMember* member) {
        return member->name != nullptr && std::string_view(member->name) == kBoneWeightsMember;
    });
    if (found == members.end() || static_cast<std::size_t>(count) > size / stride) {
        return false;
    }
    const LayoutMember& member = **found;
    const auto componentSize = static_cast<std::size_t>(memberTypeSize(member.type));
    const double scale = normalScale(member.type);
    const bool normalized = scale > 1;
    auto* bytes = static_cast<std::uint8_t*>(vertices);
    double weights[kMaxComponents];
    for (int v = 0; v < count; ++v) {
        std::uint8_t* at =
            bytes + static_cast<std::size_t>(v) * stride + static_cast<std::size_t>(member.byte_offset);
        double sum = 0;
        for (int c = 0; c < member.count; ++c) {
            weights[c] =
                std::max(0.0, readRaw(member.type, at + static_cast<std::size_t>(c) * componentSize) / scale);
            sum += weights[c];
        }
        if (!(sum > 0) || !std::isfinite(sum)) {
            std::fill_n(weights, member.count, 0.0);
            weights[0] = 1.0;
            sum = 1.0;
        }
        if (normalized) {
            // Rounded shares may miss the whole by a unit or two: the heaviest takes the difference.
            double total = 0;
            int heaviest = 0;
            for (int c = 0; c < member.count; ++c) {
                weights[c] = std::nearbyint(weights[c] / sum * scale);
                total += weights[c];
                if (weights[c] > weights[heaviest]) {
                    heaviest = c;
                }
            }
            weights[heaviest] += scale - total;
            for (int c = 0; c < member.count; ++c) {
                writeComponent(member.type, at + static_cast<std::size_t>(c) * componentSize,
                               weights[c] / scale);
            }
        } else {
            for (int c = 0; c < member.count; ++c) {
                writeComponent(member.type, at + static_cast<std::size_t>(c) * componentSize,
                               weights[c] / sum);
            }
        }
    }
    return true;
}

}  // namespace os::model
