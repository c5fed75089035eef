#pragma once

#include <cstdint>
#include <string>

namespace engine {
class Label;
class LayerColor;
} // namespace engine

// What more than one of GameScene's units uses: the opening and the ending (GameSceneEnding.cpp) build their
// caption and their black layers alike. Defined in GameScene.cpp.
namespace gamescene {

// A caption in the caption font, outlined and shadowed in black; null when the font cannot be used.
engine::Label* makeCaption(const std::string& text);
// A black layer over the visible area at `opacity`.
engine::LayerColor* blackLayer(uint8_t opacity);

} // namespace gamescene
