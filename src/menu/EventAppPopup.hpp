#pragma once

#include "engine/scene/Layer.hpp"

#include <functional>
#include <string>

namespace engine {
class Menu;
class Ref;
} // namespace engine

// Shows the first event of Util::eventInfos: its picture, a close button (100) and an event button (10)
// labelled with the event's text. Dealing with the event (either button) rests it for its interval;
// closing calls `onClosed`, following the link opens the page and leaves the list as it is.
// Made by `create` (autoreleased).
class EventAppPopup : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "EventAppPopup"; }

    static EventAppPopup* create(std::function<void()> callback);

    void setPopupInfo();
    void makeBlockMenu();
    static std::string getImageName(const std::string& url);
    void setUi();
    void menuButtonCallback(engine::Ref* sender);
    void moveEventPage(const std::string& link);

    engine::LayerColor* blockLayer = nullptr;
    engine::Menu* buttonMenu = nullptr;
    std::string imageUrl;
    std::string buttonText;
    std::string eventLink;
    std::string eventTitle;
    std::function<void()> onClosed;

protected:
    explicit EventAppPopup(std::function<void()> callback);

private:
    // Stores the service time before which the first event is not listed again, and flushes.
    void restFirstEvent();
};
