#include "menu/PopupPicture.hpp"

#include "app/PictureCache.hpp"
#include "engine/assets/Texture.hpp"
#include "engine/base/Log.hpp"
#include "engine/scene/Sprite.hpp"

engine::Node* makePopupPicture(const std::string& cacheName, const char* owner, float fallbackWidth,
                               float fallbackHeight) {
    const std::string path = PictureCache::pathOf(cacheName);
    // Only a picture the cache vouches for is loaded: nothing else under the name is ever decoded. It is kept
    // out of the texture cache, so it lives as long as its popup: the pictures of the many events a service
    // may send, shown one after another, never pile up in memory.
    // Read and checked once; the texture takes the same bytes.
    engine::PictureFile picture = PictureCache::load(cacheName);
    if (picture.accepted()) {
        if (engine::Sprite* sprite = engine::Sprite::createWithTexture(
                engine::Texture::createFromPicture(std::move(picture), path)))
            return sprite;
    }
    engine::log("____ %s, IMAGE IS NOT CONSIST :: %s", owner, path.c_str());
    engine::Sprite* standIn = engine::Sprite::create();
    standIn->setContentSize(engine::Size(fallbackWidth, fallbackHeight));
    return standIn;
}
