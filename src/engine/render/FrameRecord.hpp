#pragma once

#include "engine/base/Color.hpp"
#include "engine/base/Geometry.hpp"
#include "engine/render/RenderVertex.hpp"

#include <cstdint>
#include <vector>

namespace engine {

class Texture;

// One frame's draw calls, in their order, as the nodes made them: what the renderer draws at the end of the
// frame, and what tells a frame that would draw exactly what the last one drew (a still screen: everything
// paused behind a box), so that it need not be drawn at all.
class FrameRecord {
public:
    struct Command {
        // A quad (corners, uvs, color) or triangles (a range of vertices()).
        bool triangles = false;
        // Valid while the frame is recorded and drawn; frames are compared by the serial, which no other
        // texture has had, so a texture freed and another made at its address are told apart.
        Texture* texture = nullptr;
        unsigned long long textureSerial = 0;
        Vec2 corners[4];
        Vec2 uvs[4];
        Color4B color;
        std::uint32_t firstVertex = 0;
        std::uint32_t vertexCount = 0;
    };

    // Starts a new frame of this design size onto an output of this many pixels; empties the record.
    void begin(const Size& designSize, int outputWidth, int outputHeight);
    void addQuad(Texture* texture, const Vec2 corners[4], const Vec2 uvs[4], const Color4B& color);
    void addTriangles(Texture* texture, const RenderVertex* vertices, int vertexCount);

    // True when both frames make the same calls with the same pictures at the same sizes.
    bool sameAs(const FrameRecord& other) const;

    const std::vector<Command>& commands() const { return commands_; }
    const std::vector<RenderVertex>& vertices() const { return vertices_; }

private:
    Size designSize_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    std::vector<Command> commands_;
    std::vector<RenderVertex> vertices_;
};

} // namespace engine
