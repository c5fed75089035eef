/*
 * Measures where something lands in the picture by drawing the Director's running scene twice
 * offscreen and comparing the frames pixel by pixel. changedPixels does this for any change;
 * drawnBox hands it a visibility switch. worldBox draws nothing: it works out a node's box from
 * its geometry, in the same bottom-left coordinates, so the two kinds of box can be compared.
 */
#include "support/DrawnPixels.hpp"

#include "engine/render/Renderer.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Node.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

namespace {

constexpr int kWidth = 1024, kHeight = 614;

std::vector<std::uint32_t> drawFrame(engine::Renderer& renderer) {
    renderer.beginFrame(engine::Size(kWidth, kHeight));
    engine::Director::shared().drawScene(renderer);
    renderer.endFrame();
    SDL_Surface* surface = renderer.frameSurface();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0);
    // A missing or differently sized surface gives a frame of zeros; when both frames end that way
    // nothing differs and the box stays empty.
    if (!surface || surface->w != kWidth || surface->h != kHeight)
        return pixels;
    SDL_LockSurface(surface);
    // Copied row by row, because the surface's pitch may be larger than the 4096 bytes of a row.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&pixels[static_cast<std::size_t>(y) * kWidth],
                    static_cast<const unsigned char*>(surface->pixels) +
                        static_cast<std::ptrdiff_t>(y) * surface->pitch,
                    kWidth * sizeof(std::uint32_t));
    SDL_UnlockSurface(surface);
    return pixels;
}

} // namespace

DrawnBox changedPixels(const std::function<void(bool after)>& change) {
    auto renderer = engine::Renderer::createOffscreen(engine::Size(kWidth, kHeight));
    DrawnBox box;
    if (!renderer)
        return box;
    change(false);
    const std::vector<std::uint32_t> before = drawFrame(*renderer);
    change(true);
    const std::vector<std::uint32_t> after = drawFrame(*renderer);
    int minX = kWidth, minY = kHeight, maxX = -1, maxY = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
            if (before[i] == after[i])
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    // maxX is still -1 only when no pixel differed.
    if (maxX < 0)
        return box;
    // Pixel rows run down from the top; design y runs up from the bottom.
    box.empty = false;
    // The far edges lie one past the last pixel: a single pixel at column 10, row 0 gives left 10,
    // right 11, top 614, bottom 613.
    box.left = static_cast<float>(minX);
    box.right = static_cast<float>(maxX + 1);
    box.top = static_cast<float>(kHeight - minY);
    box.bottom = static_cast<float>(kHeight - (maxY + 1));
    return box;
}

DrawnBox drawnBox(engine::Node* node) {
    const bool visible = node->isVisible();
    // Shown first, then hidden, whatever the node's own flag was, so a hidden node is measured
    // too.
    DrawnBox box = changedPixels([node](bool after) { node->setVisible(!after); });
    node->setVisible(visible);
    return box;
}

engine::Rect worldBox(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    // All four corners are needed: under a rotation any of them can be the extreme one.
    const engine::Vec2 corners[4] = {
        node->convertToWorldSpace({0, 0}), node->convertToWorldSpace({size.width, 0}),
        node->convertToWorldSpace({0, size.height}), node->convertToWorldSpace({size.width, size.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const engine::Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return engine::Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace test
