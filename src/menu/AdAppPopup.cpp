/*
 * Shows a modal popup that promotes one app and leads to its store page. takeNextRecord picks the
 * record and moves a stored index on; the constructor then builds the whole popup from that
 * record. Button presses come back to one callback, which closes the popup or sends the player
 * through the parental gate to the store. The showing and the store press are both reported
 * through CommonRPC.
 */
#include "menu/AdAppPopup.hpp"

#include "app/Util.hpp"
#include "engine/action/Easing.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/base/Log.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Label.hpp"
#include "host/Host.hpp"
#include "menu/PopupPicture.hpp"
#include "menu/PromoPopupLayout.hpp"
#include "net/CommonRPC.hpp"
#include "ui/ParentalGate.hpp"
#include "ui/PopupFrame.hpp"
#include "ui/ScaleMenuItem.hpp"
#include "ui/UiSound.hpp"

AdAppPopup* AdAppPopup::create(const PopupInfo& record) {
    return engine::makeAutoreleased(new AdAppPopup(record), [](AdAppPopup&) {});
}

// The order matters: setUi reads the strings that setPopupInfo copies, and lays the buttons out
// with the blockLayer that makeBlockMenu sets.
AdAppPopup::AdAppPopup(const PopupInfo& record) {
    engine::Layer::init();
    setPopupInfo(record);
    makeBlockMenu();
    setUi();
}

std::optional<PopupInfo> AdAppPopup::takeNextRecord() {
    Util* util = Util::shared();
    const auto& records = util->popupInfos;
    if (records.empty()) {
        engine::log("____ %s", "AdAppPopup: no record to show");
        return std::nullopt;
    }
    int index = util->getPopupIndex();
    if (index < 0)
        index = 0;
    // A stored index beyond the records (a later answer with fewer of them) starts the rotation over.
    if (static_cast<std::size_t>(index) >= records.size())
        index = 0;
    PopupInfo record = records[static_cast<std::size_t>(index)];
    // The wrap happens on reading, so the stored index may equal the record count. With three
    // records and 2 stored, this call returns records[2] and stores 3; the next finds 3 out of
    // range, returns records[0] and stores 1.
    util->setPopupIndex(index + 1);
    return record;
}

void AdAppPopup::setPopupInfo(const PopupInfo& record) {
    imageFile = record.img;
    storePackage = record.package;
    promoText = record.img_text;
}

void AdAppPopup::makeBlockMenu() {
    blockLayer = addModalBackdrop(this);
}

void AdAppPopup::setUi() {
    // The record's file name is the cache name (the cache refuses one its rule would not give).
    engine::Node* picture = makePopupPicture(imageFile, "AdAppPopup", 700, 450);
    const engine::Size size = picture->getContentSize();
    const PromoPopupLayout layout =
        layOutPromoPopup(blockLayer, picture, [this](engine::Ref* sender) { menuButtonCallback(sender); });
    buttonMenu = layout.buttonMenu;
    ScaleMenuItem* store = layout.actionButton;

    Util* util = Util::shared();
    engine::Label* label =
        engine::Label::createWithTTF(util->getLanguage() == "korean" ? "앱스토어 가기" : "Go to Store",
                                     kPopupFont, 23, engine::Size(), engine::TextHAlignment::CENTER);
    if (label) {
        label->setTextColor(engine::Color4B{72, 42, 20, 255});
        label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        label->setPosition(
            engine::Vec2(store->getContentSize().width * 0.5f, store->getContentSize().height * 0.5f));
        store->addChild(label);
    }

    engine::Label* caption = engine::Label::createWithTTF(promoText, kPopupFont, 32, engine::Size(),
                                                          engine::TextHAlignment::CENTER);
    if (caption) {
        caption->setTextColor(engine::Color4B::WHITE);
        caption->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        caption->setPosition(engine::Vec2(size.width * 0.5f, 396));
        // The caption shrinks but never grows: up to 664 wide it keeps its size, and at 830 wide
        // it is scaled by 664 / 830 = 0.8.
        const float width = caption->getContentSize().width;
        if (width > 664)
            caption->setScale(664 / width);
        picture->addChild(caption);
    }

    popInPromoPopup(picture, "AdAppPopup");

    // Sent while the popup is being constructed, so making one counts as a showing even before it
    // is added to a scene.
    CommonRPC::getInstance()->setUserAction("show", util->getPackageID(), util->getOS(), util->getLanguage(),
                                            0, 0, 0, 1, storePackage);
}

void AdAppPopup::menuButtonCallback(engine::Ref* sender) {
    engine::Node* node = acceptPress(this, sender);
    if (!node)
        return;
    if (node->getTag() == 10)
        moveAppStore(storePackage);
    else if (node->getTag() == 100)
        closePopup(this);
}

// The click is reported before the gate, so it counts even when the gate is closed without
// passing. The callback holds a counted reference to the popup and its own copy of the package
// name, because it may run after this method has returned.
void AdAppPopup::moveAppStore(const std::string& package) {
    Util* util = Util::shared();
    CommonRPC::getInstance()->setUserAction("click", util->getPackageID(), util->getOS(), util->getLanguage(),
                                            0, 0, 0, 1, storePackage);
    // Behind the parental gate the popup stays until the gate is passed; closing the gate leaves it as it
    // was.
    ParentalGate::guard(getParent(), [popup = engine::RefPtr<AdAppPopup>(this), package] {
        Host& host = Host::shared();
        // An unreachable host skips the store page, but the popup still closes below.
        if (host.isReachable()) {
            // Where the store takes the foreground, the return resumes the loop; a host that opens the page
            // beside the game gives no return, so the game keeps running.
            if (host.returnsThroughForeground())
                engine::Director::shared().pause();
            Util::shared()->move_app(package);
        }
        closePopup(popup.get());
    });
}
