#pragma once

#include "app/EventInfo.hpp"

#include "engine/scene/Layer.hpp"

#include <functional>
#include <string>

namespace engine {
class Menu;
class Ref;
} // namespace engine

// Shows one event, given when it is made (the main scene gives the first of Util::eventInfos): its
// picture, a close button (100) and an event button (10) labelled with the event's text. Dealing with the
// event (either button) rests it for its interval; closing calls `onClosed`, following the link opens the
// page and leaves the list as it is. Made by `create` (autoreleased).
class EventAppPopup : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "EventAppPopup"; }

    static EventAppPopup* create(const EventInfo& event, std::function<void()> callback);

    void setPopupInfo(const EventInfo& event);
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
    EventAppPopup(const EventInfo& event, std::function<void()> callback);

private:
    // Stores the service time before which this event is not listed again, and flushes.
    void restEvent();

    EventInfo event_;
};
