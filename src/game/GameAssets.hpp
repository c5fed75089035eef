#pragma once

#include <string>

namespace engine {
class Node;
class Sprite;
} // namespace engine

// Asset lookups of the habit game that never hand back null: a missing picture or frame is logged by the
// engine and replaced by an empty sprite, so the game goes on without that picture.
namespace gameassets {

engine::Sprite* frameSprite(const std::string& frameName);
engine::Sprite* fileSprite(const std::string& file);

} // namespace gameassets
