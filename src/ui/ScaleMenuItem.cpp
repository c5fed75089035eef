/*
 * Builds an image button whose constructor either sets up both pictures or falls back to an empty
 * item, so create has no failure of its own to report.
 */
#include "ui/ScaleMenuItem.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/base/Log.hpp"
#include "engine/scene/Sprite.hpp"
#include "ui/PressFeedback.hpp"

ScaleMenuItem* ScaleMenuItem::create(const std::string& imagePath, const Callback& callback) {
    return engine::makeAutoreleased(new ScaleMenuItem(imagePath, callback), [](ScaleMenuItem&) {});
}

ScaleMenuItem::ScaleMenuItem(const std::string& imagePath, const Callback& callback) {
    // The existence test first, so a missing file gives only our own line and not the sprite's as well.
    engine::Sprite* probe =
        engine::FileUtils::shared().isFileExist(imagePath) ? engine::Sprite::create(imagePath) : nullptr;
    if (!probe) {
        engine::log("____ %s, IMAGE IS NOT CONSIST :: %s", "ScaleMenuItem", imagePath.c_str());
        MenuItemImage::init();
        setContentSize(engine::Size(0, 0));
        return;
    }
    // The normal and the selected image are separate nodes, hence two sprites. The enlarging comes
    // after this call because it works on the selected image set here.
    initWithNodes(engine::Sprite::create(imagePath), engine::Sprite::create(imagePath), nullptr, callback);
    centreEnlargedSelectedImage(*this);
}

ScaleMenuItem::~ScaleMenuItem() = default;
