#include "menu/MainScene.hpp"

#include "app/AppConfig.hpp"
#include "app/PictureCache.hpp"
#include "app/Util.hpp"
#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/base/Log.hpp"
#include "engine/platform/Application.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/Sprite.hpp"
#include "host/Host.hpp"
#include "menu/MainSceneInternal.hpp"
#include "net/CommonRPC.hpp"
#include "ui/OptionPopup.hpp"
#include "ui/ParentalGate.hpp"
#include "ui/ScaleMenuItem.hpp"
#include "ui/ToastBox.hpp"
#include "ui/TouchBlocker.hpp"
#include "ui/UiSound.hpp"

#include <cstring>

// The main scene's header and actions: the service-driven header buttons, the settings popup's answers (the
// language switch, the privacy policy page), and the back key with the exit question.

using namespace mainscene;

namespace {

// Returns a pointer into `path`, not a copy: "src/menu/A.cpp" gives "A.cpp", and a path without
// '/' comes back whole.
const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The picture of a header button: the cached picture of the URL, read and checked once and put in the
// texture cache under its path, where the button's sprite finds it. "" (and one log line) when the URL has
// no usable name, or when the cache holds a file under it that the game cannot show, which is never
// decoded. A picture that is not there at all keeps its path, which the button reports as missing.
std::string cachedPicture(const std::string& url) {
    const std::string name = Util::getImageName(url);
    std::string path = PictureCache::pathOf(name);
    engine::PictureFile picture = path.empty() ? engine::PictureFile() : PictureCache::load(name);
    if (picture.accepted() && engine::TextureCache::shared().addPicture(path, std::move(picture)))
        return path;
    if (path.empty() || engine::FileUtils::shared().isFileExist(path)) {
        engine::log("____ %s, IMAGE IS NOT CONSIST :: %s", "setHeader", url.c_str());
        return "";
    }
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Header and actions

void MainScene::setHeader() {
    if (!isFirstEntry)
        return;
    const float h = visibleHeight();
    Util* util = Util::shared();
    const std::string morePicture = cachedPicture(util->moreIcon);
    const std::string videoPicture = cachedPicture(util->youtubeImage);

    if (engine::Sprite* plate = engine::Sprite::create("image/main/button_ad.png")) {
        plate->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        plate->setPosition(engine::Vec2(145, h - 69));
        addChild(plate, 2);
    }

    struct HeaderButton {
        int tag;
        std::string picture;
        engine::Vec2 position;
        bool scaled;
    };
    const HeaderButton buttons[] = {
        {0, morePicture, {102, h - 19}, true},
        {1, videoPicture, {216, h - 19}, true},
        {3, "image/main/button_setup.png", {967, h - 9}, false},
    };
    for (const HeaderButton& b : buttons) {
        auto* item =
            ScaleMenuItem::create(b.picture, [this](engine::Ref* sender) { callbackHeaderButtons(sender); });
        item->setAnchorPoint(engine::Vec2(0.5f, 1));
        item->setPosition(b.position);
        item->setTag(b.tag);
        const float width = item->getContentSize().width;
        // An item without a picture has no width: it stays unscaled (and invisible).
        if (b.scaled && width > 0)
            item->setScale((width <= 112 ? 112.0f : 105.0f) / width);
        mainMenu->addChild(item);
    }

    CommonRPC::getInstance()->setUserAction("show", util->getPackageID(), util->getOS(), util->getLanguage(),
                                            1, 0, 0, 0, util->morePackage);
}

void MainScene::callbackHeaderButtons(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (!node)
        return;
    playEffect(kClickSound);
    Util* util = Util::shared();
    switch (node->getTag()) {
    case 0:
        // The gate comes first; the click is reported at the tap, passed or not.
        ParentalGate::guard(this, [store = util->morePackage] { Util::shared()->move_app(store); });
        CommonRPC::getInstance()->setUserAction("click", util->getPackageID(), util->getOS(),
                                                util->getLanguage(), 1, 0, 0, 0, util->morePackage);
        break;
    case 1:
        ParentalGate::guard(this, [link = util->youtubeLink] { Host::shared().moveYoutube(link); });
        break;
    case 3: {
        auto* popup = OptionPopup::create(CATEGORY_THREE, [this](int index) {
            engine::log("%s [%d] %s , Button Index : %d", baseName(__FILE__), __LINE__,
                        "callbackHeaderButtons", index);
            if (index == 0)
                changeLanguage();
            else if (index == 2)
                showWebView();
        });
        addChild(atOrigin(popup), 180, kSettingsTag);
        break;
    }
    default:
        break;
    }
}

void MainScene::changeLanguage() {
    playEffect("sound/ui_base_1.mp3");
    auto* box = ToastBox::create(
        [this](ToastBox*, int index) {
            if (index == 1)
                language_call();
        },
        text("lang_change"), text("no"), text("yes"), true);
    addChild(box, 190, kMessageBoxTag);
}

void MainScene::language_call() {
    const engine::Size win = engine::Director::shared().getWinSize();
    engine::LayerColor* curtain =
        engine::LayerColor::create(engine::Color4B{0, 0, 0, 255}, win.width, win.height);
    curtain->setAnchorPoint(engine::Vec2(0, 0));
    curtain->setOpacity(0);
    addChild(curtain, 9999);
    // Nothing below reacts while the switch runs: the curtain takes every touch, and the back key waits.
    addTouchBlockers(curtain);
    switchingLanguage_ = true;

    auto& settings = engine::Settings::shared();
    settings.setIntegerForKey("is_korean", settings.getIntegerForKey("is_korean", 0) == 1 ? 0 : 1);
    settings.flush();

    curtain->runAction(engine::Sequence::create(
        {engine::FadeIn::create(1.0f), engine::CallFunc::create([this] { requestInfo(); }),
         engine::FadeOut::create(1.0f), engine::CallFunc::create([this] { switchingLanguage_ = false; }),
         engine::RemoveSelf::create()}));
}

void MainScene::showWebView() {
    std::string base = AppConfig::shared().policySiteBaseUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string page =
        base + (Util::shared()->getLanguage() == "korean" ? "/policy/kr/privacy/" : "/policy/en/privacy/");
    ParentalGate::guard(this, [page] { Util::shared()->openNativeWebView(page); });
}

void MainScene::onKeyReleased(engine::KeyCode keyCode, engine::Event*) {
    if (keyCode != engine::KeyCode::BACK && keyCode != engine::KeyCode::ESCAPE)
        return;
    // A forced update that one key could dismiss would leave the old version playable; and nothing below
    // the black screen of a language switch reacts.
    if (updateForced_ || switchingLanguage_)
        return;
    for (int tag : {kAdPopupTag, kSettingsTag, kMessageBoxTag, kExitBoxTag}) {
        if (engine::Node* child = getChildByTag(tag)) {
            removeChild(child, true);
            return;
        }
    }
    make_finish_popup();
}

void MainScene::make_finish_popup() {
    auto* box = ToastBox::create(
        [](ToastBox*, int index) {
            if (index == 1)
                engine::exitProcess(0);
        },
        text("finish"), text("no"), text("yes"), true);
    box->setName("toast");
    box->markNoAndYes();
    addChild(box, 100, kExitBoxTag);
}
