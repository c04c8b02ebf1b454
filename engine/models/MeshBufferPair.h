#pragma once
// A vertex buffer and an index buffer that several meshes share, and the bytes of one index in it
// (2 below 65,536 vertices, else 4). The buffers are owned through their holder's dependency list.

namespace engine {

class HardwareMeshBuffer;

struct MeshBufferPair {
    HardwareMeshBuffer* vertices = nullptr;
    HardwareMeshBuffer* indices = nullptr;
    int indexSize = 2;
};

}  // namespace engine
