#include "menu/PopupPicture.hpp"

#include "engine/base/Log.hpp"
#include "engine/scene/Sprite.hpp"
#include "net/PictureCache.hpp"

engine::Node* makePopupPicture(const std::string& cacheName, const char* owner, float fallbackWidth,
                               float fallbackHeight) {
    const std::string path = PictureCache::pathOf(cacheName);
    // Only a picture the cache vouches for is loaded: nothing else under the name is ever decoded.
    if (PictureCache::has(cacheName)) {
        if (engine::Sprite* sprite = engine::Sprite::create(path))
            return sprite;
    }
    engine::log("____ %s, IMAGE IS NOT CONSIST :: %s", owner, path.c_str());
    engine::Sprite* standIn = engine::Sprite::create();
    standIn->setContentSize(engine::Size(fallbackWidth, fallbackHeight));
    return standIn;
}
