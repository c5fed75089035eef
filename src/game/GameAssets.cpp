/*
 * Tries the engine's lookup first and falls back to an empty sprite, so callers can position and
 * add the result without a null check.
 */
#include "game/GameAssets.hpp"

#include "engine/base/Log.hpp"
#include "engine/scene/Sprite.hpp"

using namespace engine;

namespace gameassets {

Sprite* frameSprite(const std::string& frameName) {
    if (Sprite* sprite = Sprite::createWithSpriteFrameName(frameName))
        return sprite;
    return Sprite::create();
}

Sprite* fileSprite(const std::string& file) {
    if (Sprite* sprite = Sprite::create(file))
        return sprite;
    return Sprite::create();
}

} // namespace gameassets
