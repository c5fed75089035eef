/*
 * Stores a frame's draw calls as plain values so that they can be replayed later and compared with
 * another frame's. Quads keep their geometry in the command itself, while triangles append theirs
 * to one shared vertex list and keep a range of it. A frame starts with begin, then takes its
 * calls in drawing order, which counts in the comparison.
 */
#include "engine/render/FrameRecord.hpp"

#include "engine/assets/Texture.hpp"

#include <algorithm>

namespace engine {

namespace {

bool sameVertex(const RenderVertex& a, const RenderVertex& b) {
    return a.position == b.position && a.color == b.color && a.uv == b.uv;
}

bool sameCommand(const FrameRecord::Command& a, const FrameRecord::Command& b) {
    if (a.triangles != b.triangles || a.textureSerial != b.textureSerial)
        return false;
    // Only the ranges are compared here; sameAs compares the vertices themselves, once for the
    // whole frame.
    if (a.triangles)
        return a.firstVertex == b.firstVertex && a.vertexCount == b.vertexCount;
    return std::equal(a.corners, a.corners + 4, b.corners) && std::equal(a.uvs, a.uvs + 4, b.uvs) &&
           a.color == b.color;
}

} // namespace

// Clearing keeps the capacity of both lists, so a record that is used again seldom has to
// allocate.
void FrameRecord::begin(const Size& designSize, int outputWidth, int outputHeight) {
    designSize_ = designSize;
    outputWidth_ = outputWidth;
    outputHeight_ = outputHeight;
    commands_.clear();
    vertices_.clear();
}

void FrameRecord::addQuad(Texture* texture, const Vec2 corners[4], const Vec2 uvs[4], const Color4B& color) {
    Command command;
    command.texture = texture;
    // Serial 0 stands for a call without a texture.
    command.textureSerial = texture ? texture->serial() : 0;
    std::copy(corners, corners + 4, command.corners);
    std::copy(uvs, uvs + 4, command.uvs);
    command.color = color;
    commands_.push_back(command);
}

void FrameRecord::addTriangles(Texture* texture, const RenderVertex* vertices, int vertexCount) {
    Command command;
    command.triangles = true;
    command.texture = texture;
    command.textureSerial = texture ? texture->serial() : 0;
    // Must be read before the insert below. It is an index and not a pointer, because growing the
    // list moves its vertices: after 6 vertices, a call with 3 more gets first 6, count 3.
    command.firstVertex = static_cast<std::uint32_t>(vertices_.size());
    command.vertexCount = static_cast<std::uint32_t>(vertexCount);
    vertices_.insert(vertices_.end(), vertices, vertices + vertexCount);
    commands_.push_back(command);
}

bool FrameRecord::sameAs(const FrameRecord& other) const {
    // The cheap size checks come first and end the comparison early. Lists of different lengths
    // compare as unequal.
    return designSize_ == other.designSize_ && outputWidth_ == other.outputWidth_ &&
           outputHeight_ == other.outputHeight_ &&
           std::equal(commands_.begin(), commands_.end(), other.commands_.begin(), other.commands_.end(),
                      sameCommand) &&
           std::equal(vertices_.begin(), vertices_.end(), other.vertices_.begin(), other.vertices_.end(),
                      sameVertex);
}

} // namespace engine
