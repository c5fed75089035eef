/*
 * Lays out a modal message box during construction and carries one press from button to owner. The
 * constructors differ only in the callback they store; setContents then registers the box in Util
 * and builds the dim layer, panel, message and menu. The button tags 0 and 1 set there link the
 * rest: markNoAndYes finds the buttons by them, and menuButtonCallback reports them as the index.
 * Registration ends through unregister, reached from the press, from onExit and from the
 * destructor.
 */
#include "ui/ToastBox.hpp"

#include "app/Util.hpp"
#include "engine/action/CompositeActions.hpp"
#include "engine/action/Easing.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Scale9Sprite.hpp"
#include "engine/scene/Sprite.hpp"
#include "ui/PopupFrame.hpp"
#include "ui/TouchBlocker.hpp"
#include "ui/UiSound.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr engine::Color4B kTextColor{72, 42, 20, 255};
constexpr float kWrapWidth = 600;
constexpr float kButtonFontSize = 23;
// The marks of markNoAndYes: their centre from the button's left edge, and how far the text moves right.
constexpr float kMarkCentre = 34;
constexpr float kMarkedTextShift = 18;

// A button label: made at size 23, then shrunk to a whole size so that it fits the button minus 20 points.
engine::Label* makeButtonLabel(const std::string& text, const engine::Size& buttonSize, float fontSize) {
    engine::Label* label = engine::Label::createWithTTF(text, kPopupFont, fontSize);
    if (!label)
        return nullptr;
    label->setTextColor(kTextColor);
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    label->setPosition(engine::Vec2(buttonSize.width / 2, buttonSize.height / 2));
    return label;
}

// Measures the text at size 23 and scales down by the room there is, never up. On a button 200
// wide, a text 240 wide gives 180 / 240 = 0.75, and 17.25 is cut to 17. An empty width keeps 23,
// and a button narrower than 20 points gives 0 instead of a negative size.
float fittedFontSize(const std::string& text, const engine::Size& buttonSize) {
    engine::Label* probe = engine::Label::createWithTTF(text, kPopupFont, kButtonFontSize);
    float width = probe ? probe->getContentSize().width : 0;
    float ratio = width > 0 ? std::min((buttonSize.width - 20) / width, 1.0f) : 1.0f;
    return std::max(0.0f, std::trunc(kButtonFontSize * ratio));
}

} // namespace

// The callback's signature picks the overload: one taking a bool is told about the end of the
// pop-in, one taking the box and an index is told about the press. The other callback stays empty.
ToastBox* ToastBox::create(OpenedCallback opened, const std::string& message, const std::string& firstButton,
                           const std::string& secondButton, bool animated) {
    return engine::makeAutoreleased(
        new ToastBox(std::move(opened), message, firstButton, secondButton, animated), [](ToastBox&) {});
}

ToastBox* ToastBox::create(ButtonCallback callback, const std::string& message,
                           const std::string& firstButton, const std::string& secondButton, bool animated) {
    return engine::makeAutoreleased(
        new ToastBox(std::move(callback), message, firstButton, secondButton, animated), [](ToastBox&) {});
}

ToastBox* ToastBox::create(const std::string& message, const std::string& firstButton,
                           const std::string& secondButton, bool animated) {
    return engine::makeAutoreleased(new ToastBox(message, firstButton, secondButton, animated),
                                    [](ToastBox&) {});
}

ToastBox::ToastBox(OpenedCallback opened, const std::string& message, const std::string& firstButton,
                   const std::string& secondButton, bool animated)
    : openedCallback(std::move(opened)), isAnimated(animated) {
    engine::Layer::init();
    setContents(message, firstButton, secondButton);
}

ToastBox::ToastBox(ButtonCallback callback, const std::string& message, const std::string& firstButton,
                   const std::string& secondButton, bool animated)
    : buttonCallback(std::move(callback)), isAnimated(animated) {
    engine::Layer::init();
    setContents(message, firstButton, secondButton);
}

ToastBox::ToastBox(const std::string& message, const std::string& firstButton,
                   const std::string& secondButton, bool animated)
    : isAnimated(animated) {
    engine::Layer::init();
    setContents(message, firstButton, secondButton);
}

// Covers a box that was created but never put on screen, for which onExit does not run.
ToastBox::~ToastBox() {
    unregister();
}

// Only setContents registers, so a box put back on screen after this is not the open message box
// again.
void ToastBox::onExit() {
    // A box taken off screen by anyone (owner, back key, scene change) must not stay registered.
    unregister();
    engine::Layer::onExit();
}

void ToastBox::unregister() {
    Util* util = Util::shared();
    // The comparison matters when a newer box has taken over the pointer: the older one going away
    // must not clear it.
    if (util->openMessageBox == this)
        util->openMessageBox = nullptr;
}

void ToastBox::setContents(const std::string& message, const std::string& firstButton,
                           const std::string& secondButton) {
    // This runs inside the constructor, so the box counts as open before it has a parent.
    Util::shared()->openMessageBox = this;

    engine::Size visible = engine::Director::shared().getVisibleSize();
    engine::LayerColor* dim =
        engine::LayerColor::create(engine::Color4B{0, 0, 0, 100}, visible.width, visible.height);
    addChild(dim);
    addTouchBlockers(dim);

    float minWidth = secondButton.empty() ? 450 : 512;

    engine::Label* label =
        engine::Label::createWithTTF(message, kPopupFont, 25, engine::Size(), engine::TextHAlignment::CENTER);
    engine::Size labelSize = label ? label->getContentSize() : engine::Size();
    // A message is measured on one line first and wrapped only if wider than 600. The height is
    // read again after wrapping because the extra lines make the panel taller.
    if (label && labelSize.width > kWrapWidth) {
        label->setDimensions(kWrapWidth, 0);
        labelSize = engine::Size(kWrapWidth, label->getContentSize().height);
    }

    panel_ = engine::Scale9Sprite::create("image/toast/background.png");
    if (!panel_) {
        // Without its panel the box cannot show a button; it still dims and blocks, and logs once.
        return;
    }
    // A message 300 wide with one button keeps the minimum of 450, since 360 is less; a wrapped
    // one gives 660. The 131 points of extra height hold the top margin and the button row.
    panel_->setContentSize(engine::Size(std::max(minWidth, labelSize.width + 60), labelSize.height + 131));
    panel_->setPosition(engine::Vec2(dim->getContentSize().width / 2, dim->getContentSize().height / 2));
    panel_->setScale(isAnimated ? 0.7f : 1.0f);
    dim->addChild(panel_);
    const engine::Size panelSize = panel_->getContentSize();

    if (label) {
        label->setTextColor(kTextColor);
        label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        // Leaves 30 points above the text. For a text 30 high the panel is 161 high and the centre
        // lies at 161 - 15 - 30 = 116, so the text ends at 101, above the buttons centred at 50.
        float y = std::trunc(panelSize.height - labelSize.height / 2 - 30);
        label->setPosition(engine::Vec2(panelSize.width / 2, y));
        panel_->addChild(label, 2);
    }

    // The opened callback is called at the end of this sequence and nowhere else, so a box made
    // without animation does not report its opening.
    if (isAnimated) {
        panel_->runAction(
            engine::Sequence::create({engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, 1.0f)),
                                      engine::CallFunc::create([this] {
                                          if (openedCallback)
                                              openedCallback(true);
                                      })}));
    }

    engine::Menu* menu = engine::Menu::create();
    menu->setPosition(engine::Vec2(0, 0));
    panel_->addChild(menu, 3);

    auto makeButton = [&](const std::string& text, int tag, bool offsetPressed) -> engine::MenuItemImage* {
        // Each button state gets its own sprite and, below, its own label, because a node can have
        // only one parent.
        engine::Sprite* normal = engine::Sprite::create("image/toast/button.png");
        engine::Sprite* pressed = engine::Sprite::create("image/toast/button.png");
        if (!normal || !pressed)
            return nullptr;
        engine::MenuItemImage* item = engine::MenuItemImage::createWithNodes(
            normal, pressed, nullptr, [this](engine::Ref* sender) { menuButtonCallback(sender); });
        item->setTag(tag);
        engine::Size size = item->getContentSize();
        // The shift is half of the 5 % growth: a 200 by 80 button moves by (-5, -2).
        pressed->setScale(1.05f);
        if (offsetPressed)
            pressed->setPosition(engine::Vec2(-size.width * 0.025f, -size.height * 0.025f));
        float fontSize = fittedFontSize(text, size);
        if (engine::Label* l = makeButtonLabel(text, size, fontSize))
            normal->addChild(l);
        if (engine::Label* l = makeButtonLabel(text, size, fontSize))
            pressed->addChild(l);
        menu->addChild(item);
        return item;
    };

    engine::MenuItemImage* first = makeButton(firstButton, 0, true);
    if (!first)
        return;
    float buttonWidth = first->getContentSize().width;
    if (secondButton.empty()) {
        first->setPosition(engine::Vec2(panelSize.width / 2, 50));
    } else {
        // The two centres lie one button width plus 100 apart. With a panel 660 wide and buttons
        // 200 wide they are at 180 and 480.
        first->setPosition(engine::Vec2(panelSize.width / 2 - (buttonWidth / 2 + 50), 50));
        if (engine::MenuItemImage* second = makeButton(secondButton, 1, false))
            second->setPosition(engine::Vec2(panelSize.width / 2 + buttonWidth / 2 + 50, 50));
    }
}

void ToastBox::markNoAndYes() {
    engine::Node* menu = nullptr;
    if (panel_)
        for (engine::Node* child : panel_->getChildren())
            if (dynamic_cast<engine::Menu*>(child))
                menu = child;
    // A box with one button is a notice, not a question.
    if (!menu || !menu->getChildByTag(1))
        return;
    const char* marks[] = {"image/toast/mark_no.png", "image/toast/mark_yes.png"};
    for (int tag = 0; tag < 2; ++tag) {
        auto* button = dynamic_cast<engine::MenuItemImage*>(menu->getChildByTag(tag));
        if (!button)
            continue;
        const engine::Size size = button->getContentSize();
        // Both images carry their own label, so both are changed; otherwise the mark would vanish
        // while the button is held.
        for (engine::Node* image : {button->getNormalImage(), button->getSelectedImage()}) {
            if (!image)
                continue;
            // The position is set from the button's width and not added to the old one: on a
            // button 200 wide the text centre goes from 100 to 118.
            for (engine::Node* child : image->getChildren())
                if (dynamic_cast<engine::Label*>(child))
                    child->setPositionX(size.width / 2 + kMarkedTextShift);
            if (engine::Sprite* mark = engine::Sprite::create(marks[tag])) {
                mark->setPosition(engine::Vec2(kMarkCentre, size.height / 2 + 2));
                image->addChild(mark);
            }
        }
    }
}

void ToastBox::menuButtonCallback(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::Node*>(sender);
    // A sender that is not a node counts as the first button.
    int index = item ? item->getTag() : 0;
    // Keep this box alive until the end of the frame: the report may remove or replace what holds it.
    engine::keepUntilFrameEnd(this);

    playEffect(kClickSound);
    // Done before the report, so the receiver no longer finds this box registered and may open
    // another one.
    unregister();
    if (buttonCallback)
        buttonCallback(this, index);
    else if (delegate)
        delegate->clickedButtonAtIndex(this, index);
    // Comes after the report, so the box is still whole while the receiver reads it.
    closePopup(this);
}
