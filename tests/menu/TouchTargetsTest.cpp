// The game's real small buttons, as their screens build them, are touched over at least 76 x 76 design
// points around their centre; their neighbours keep theirs; nothing is drawn differently.
#include "MenuFixture.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/TouchArea.hpp"
#include "menu/AdAppPopup.hpp"
#include "menu/EventAppPopup.hpp"
#include "menu/PrivacyPopupScene.hpp"
#include "ui/ToastBox.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace menutest {
namespace {

// One case of the table below: the expected drawn size, and a function that builds the screen and
// hands back the button to measure and tap.
struct Button {
    const char* name;
    float width, height; // as drawn, in design points
    // Shows the screen and returns the button.
    std::function<engine::MenuItem*(engine::Scene*)> show;
};

class TouchTargetsTest : public MenuTest {
protected:
    // Gives null for a missing menu and for a child that is no menu item, so the test's one null
    // check covers both.
    static engine::MenuItem* item(engine::Node* menu, int tag) {
        return menu ? dynamic_cast<engine::MenuItem*>(menu->getChildByTag(tag)) : nullptr;
    }
    // Called before the popup that names the picture is created. Overwriting matters because both
    // promotion cases copy app_1.png, and copy_file would fail on a copy that is already there.
    void cachePicture(const std::string& name) {
        std::filesystem::copy_file(std::string(HABIT_ASSETS_DIR) + "/sample-service/pictures/" + name,
                                   tempDir() + name, std::filesystem::copy_options::overwrite_existing);
    }
    // Runs a scene of its own in place of the empty one the test made. The language is set first
    // because View is drawn 45 wide in English and 38 in Korean.
    engine::MenuItem* consentButton(bool korean, int tag) {
        engine::Settings::shared().setIntegerForKey("is_korean", korean ? 1 : 0);
        runScene(PrivacyPopupScene::createScene());
        return item(layer<PrivacyPopupScene>()->consentMenu, tag);
    }
    engine::MenuItem* eventButton(engine::Scene* scene, int tag) {
        Util::shared()->eventInfos = {
            EventInfo{"k", "E", 10, "http://link", "http://h/event_1.png", "See more", 3}};
        cachePicture("event_1.png");
        auto* popup = EventAppPopup::create(Util::shared()->eventInfos.front(), nullptr);
        scene->addChild(popup, 180);
        return item(popup->buttonMenu, tag);
    }
    // The result of takeNextRecord() is dereferenced, so there must be a record to take: each call
    // pushes one and sets the times beforehand.
    engine::MenuItem* promotionButton(engine::Scene* scene, int tag) {
        Util::shared()->serverTime = 1000;
        Util::shared()->popupSettingTime = 7;
        Util::shared()->popupInfos.push_back(PopupInfo{0, "p", "p", "Caption", "http://h/", "app_1.png", 7});
        cachePicture("app_1.png");
        auto* popup = AdAppPopup::create(*AdAppPopup::takeNextRecord());
        scene->addChild(popup, 180);
        return item(popup->buttonMenu, tag);
    }
    // Searches the box's whole tree depth first and keeps the first match. Items 1024 wide or more
    // are passed over even when their tag matches, so a very wide item is not taken for one of the
    // two answer buttons.
    static engine::MenuItem* toastButton(engine::Scene* scene, int tag) {
        auto* box = ToastBox::create("Do you want to quit?", "No", "Yes", true);
        scene->addChild(box, 100);
        engine::MenuItem* found = nullptr;
        std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
            for (engine::Node* child : node->getChildren()) {
                if (auto* menu = dynamic_cast<engine::Menu*>(child); menu && !found)
                    if (auto* button = item(menu, tag); button && button->getContentSize().width < 1024)
                        found = button;
                walk(child);
            }
        };
        walk(box);
        return found;
    }

    // The button's drawn rectangle in design points.
    static engine::Rect drawnRect(const engine::MenuItem* button) {
        // Two opposite corners are taken through world space, so any scaling of the button or its
        // parents is included; min and abs keep the rectangle valid whichever corner comes out
        // lower.
        const engine::Size size = button->getContentSize();
        const engine::Vec2 a = button->convertToWorldSpace(engine::Vec2(0, 0));
        const engine::Vec2 b = button->convertToWorldSpace(engine::Vec2(size.width, size.height));
        return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    }
};

TEST_F(TouchTargetsTest, EverySmallButtonIsTouchedOverAChildsFingertipAroundItsCentre) {
    const Button buttons[] = {
        {"consent: English View of the terms", 45, 24,
         [this](engine::Scene*) { return consentButton(false, 6); }},
        {"consent: English View of the privacy policy", 45, 24,
         [this](engine::Scene*) { return consentButton(false, 7); }},
        {"consent: Korean View of the terms", 38, 24,
         [this](engine::Scene*) { return consentButton(true, 6); }},
        {"consent: a row to tick", 500, 70, [this](engine::Scene*) { return consentButton(false, 2); }},
        {"event popup: close", 60, 60, [this](engine::Scene* s) { return eventButton(s, 100); }},
        {"promotion popup: close", 60, 60, [this](engine::Scene* s) { return promotionButton(s, 100); }},
        {"promotion popup: store", 200, 64, [this](engine::Scene* s) { return promotionButton(s, 10); }},
        {"message box: no", 180, 64, [](engine::Scene* s) { return toastButton(s, 0); }},
        {"message box: yes", 180, 64, [](engine::Scene* s) { return toastButton(s, 1); }},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        engine::Scene* scene = engine::Scene::create();
        runScene(scene);
        step();
        engine::MenuItem* button = b.show(scene);
        ASSERT_NE(button, nullptr);
        runSeconds(1.0); // pop-ins end
        const engine::Rect drawn = drawnRect(button);
        EXPECT_NEAR(drawn.size.width, b.width, 0.5f);
        EXPECT_NEAR(drawn.size.height, b.height, 0.5f);
        // The button is enabled whatever state its screen left it in, and its callback is replaced
        // by a counter, so taps are counted without running the screen's own action, which could
        // remove the button between taps.
        button->setEnabled(true);
        int presses = 0;
        button->setCallback([&presses](engine::Ref*) { ++presses; });

        // Half the touch side from the centre (less a point) hits it; two points beyond does not.
        const float halfW = std::max(b.width, engine::kMinTouchSide) / 2;
        // With a least side of 76, a View link drawn 45 x 24 reaches 38 each way: taps 37 from the
        // centre must hit and taps 40 away must miss. The 500 x 70 row keeps its half width of
        // 250, and just its half height grows, from 35 to 38.
        const float halfH = std::max(b.height, engine::kMinTouchSide) / 2;
        const engine::Vec2 c(drawn.getMidX(), drawn.getMidY());
        // The last point is near a corner, 37 off in both directions for a small button, which a
        // round area of radius 38 would miss.
        const engine::Vec2 inside[] = {{c.x, c.y + halfH - 1},
                                       {c.x, c.y - halfH + 1},
                                       {c.x + halfW - 1, c.y},
                                       {c.x - halfW + 1, c.y - halfH + 1}};
        for (const engine::Vec2& p : inside) {
            tap(p.x, p.y);
            step();
        }
        EXPECT_EQ(presses, 4) << "a tap within the fingertip area was missed";
        // Counting starts again from zero, so that the four hits above cannot mix with a press
        // from beyond the area.
        presses = 0;
        for (const engine::Vec2& p :
             {engine::Vec2(c.x, c.y + halfH + 2), engine::Vec2(c.x + halfW + 2, c.y)}) {
            tap(p.x, p.y);
            step();
        }
        EXPECT_EQ(presses, 0) << "a tap beyond the fingertip area pressed the button";
    }
}

} // namespace
} // namespace menutest
