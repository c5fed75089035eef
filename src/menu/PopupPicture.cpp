#include "menu/PopupPicture.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"
#include "engine/scene/Sprite.hpp"

engine::Node* makePopupPicture(const std::string& path, const char* owner, float fallbackWidth,
                               float fallbackHeight) {
    // The cache lives in the writable directory; only a file that is there is loaded.
    if (!path.empty() && engine::FileUtils::shared().isFileExist(path)) {
        if (engine::Sprite* sprite = engine::Sprite::create(path))
            return sprite;
    }
    engine::log("____ %s, IMAGE IS NOT CONSIST :: %s", owner, path.c_str());
    engine::Sprite* standIn = engine::Sprite::create();
    standIn->setContentSize(engine::Size(fallbackWidth, fallbackHeight));
    return standIn;
}
