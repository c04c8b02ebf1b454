#pragma once
// What draws a camera pass's emitters: the kit writes them into the library's vertex memory, and the
// renderer keeps the resulting batches (one per quad range) until its next pass.

#include <cstddef>
#include <utility>

#include "engine/resources/Resource.h"

namespace engine {
struct Matrix4;
}

namespace engine::pyro {

struct PyroBatch;
struct PyroDrawItem;

class PyroRenderer : public Resource {
    KR_CLASS(PyroRenderer, Resource)

    ~PyroRenderer() override;

    // The batches of the last pass: the first and the count; null and 0 when there is none.
    [[nodiscard]] virtual std::pair<const PyroBatch*, std::size_t> getBatches() const = 0;
    // Draws the items with live particles, sorted, into new batches. The view matrix is not needed:
    // the emitters were given the camera's basis before.
    virtual void drawEmitters(PyroDrawItem* items, std::size_t count, const Matrix4& view) = 0;

protected:
    PyroRenderer() = default;
};

}  // namespace engine::pyro
