/*
 * Shows one event as a modal popup with a close button and a button that follows the event's link.
 * The constructor keeps a copy of the event, takes the strings to show from it, and then builds
 * the backdrop, picture and buttons in that order. Either button can put the event to rest by
 * storing a time in the settings, but only closing calls onClosed. The showing and the tap on the
 * link are reported through CommonRPC.
 */
#include "menu/EventAppPopup.hpp"

#include "app/Util.hpp"
#include "engine/action/Easing.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/scene/Label.hpp"
#include "menu/PopupPicture.hpp"
#include "menu/PromoPopupLayout.hpp"
#include "net/CommonRPC.hpp"
#include "ui/ParentalGate.hpp"
#include "ui/PopupFrame.hpp"
#include "ui/ScaleMenuItem.hpp"
#include "ui/UiSound.hpp"

EventAppPopup* EventAppPopup::create(const EventInfo& event, std::function<void()> callback) {
    return engine::makeAutoreleased(new EventAppPopup(event, std::move(callback)), [](EventAppPopup&) {});
}

// event_ keeps the whole event because restEvent needs more of it than the strings that
// setPopupInfo copies out.
EventAppPopup::EventAppPopup(const EventInfo& event, std::function<void()> callback)
    : onClosed(std::move(callback)), event_(event) {
    engine::Layer::init();
    setPopupInfo(event_);
    makeBlockMenu();
    setUi();
}

void EventAppPopup::setPopupInfo(const EventInfo& event) {
    imageUrl = event.img_url;
    buttonText = event.btn_text;
    eventLink = event.event_link;
    eventTitle = event.event_name;
}

void EventAppPopup::makeBlockMenu() {
    blockLayer = addModalBackdrop(this);
}

std::string EventAppPopup::getImageName(const std::string& url) {
    return Util::getImageName(url);
}

void EventAppPopup::setUi() {
    engine::Node* picture = makePopupPicture(getImageName(imageUrl), "EventAppPopup", 600, 400);
    const PromoPopupLayout layout =
        layOutPromoPopup(blockLayer, picture, [this](engine::Ref* sender) { menuButtonCallback(sender); });
    buttonMenu = layout.buttonMenu;
    ScaleMenuItem* eventButton = layout.actionButton;

    engine::Label* label = engine::Label::createWithTTF(buttonText, kPopupFont, 23, engine::Size(),
                                                        engine::TextHAlignment::CENTER);
    if (label) {
        label->setTextColor(engine::Color4B{72, 42, 20, 255});
        label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        label->setPosition(engine::Vec2(eventButton->getContentSize().width * 0.5f,
                                        eventButton->getContentSize().height * 0.5f));
        // Long button texts shrink to fit 124: a label 155 wide is scaled by 124 / 155 = 0.8,
        // while shorter ones keep their size.
        const float width = label->getContentSize().width;
        if (width > 124)
            label->setScale(124 / width);
        eventButton->addChild(label);
    }

    popInPromoPopup(picture, "EventAppPopup");

    Util* util = Util::shared();
    CommonRPC::getInstance()->setEventAction(util->getPackageID(), util->getOS(), util->getLanguage(), "show",
                                             eventTitle);
}

void EventAppPopup::restEvent() {
    auto& settings = engine::Settings::shared();
    settings.setFloatForKey(eventSettingsKey(event_), Util::shared()->serverTime + event_.interval);
    settings.flush();
}

void EventAppPopup::menuButtonCallback(engine::Ref* sender) {
    engine::Node* node = acceptPress(this, sender);
    if (!node)
        return;
    switch (node->getTag()) {
    case 10:
        moveEventPage(eventLink);
        break;
    case 100:
        // Without a callback, closing does not rest the event. With one, the rest is stored first,
        // so the callback already finds it in the settings. The call runs from a local copy, which
        // stays intact if onClosed is changed meanwhile.
        if (onClosed) {
            restEvent();
            auto closed = onClosed;
            closed();
        }
        closePopup(this);
        break;
    default:
        break;
    }
}

void EventAppPopup::moveEventPage(const std::string& link) {
    // Following the event puts it to rest, opens its page and closes the popup, once the parental gate (when
    // it is on) is passed; closing the gate leaves the popup as it was. The click is reported at the tap.
    const std::string title = eventTitle;
    // The gate may run this at once and close the popup, so the title was copied beforehand and
    // the report below touches no member. The counted reference keeps the popup alive until the
    // callback is done with it.
    ParentalGate::guard(getParent(), [popup = engine::RefPtr<EventAppPopup>(this), link] {
        popup->restEvent();
        Util::shared()->moveEventWebView(link);
        closePopup(popup.get());
    });
    Util* util = Util::shared();
    CommonRPC::getInstance()->setEventAction(util->getPackageID(), util->getOS(), util->getLanguage(),
                                             "click", title);
}
