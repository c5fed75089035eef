#pragma once

#include "app/PopupInfo.hpp"

#include "engine/scene/Layer.hpp"

#include <optional>
#include <string>

namespace engine {
class Menu;
class Ref;
} // namespace engine

// Promotes one of the publisher's apps, the record it is made with (the main scene takes it from
// Util::popupInfos with `takeNextRecord`, in rotation). Close (100) just closes; the store button (10)
// reports the click, opens the store page and closes. Made by `create` (autoreleased).
class AdAppPopup : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "AdAppPopup"; }

    static AdAppPopup* create(const PopupInfo& record);
    // The record the next showing promotes: the one at the stored index (from the start when the index is
    // beyond the records, a later answer with fewer of them), and the index after it stored. Nothing, with
    // one log line, when there are no records.
    static std::optional<PopupInfo> takeNextRecord();

    void setPopupInfo(const PopupInfo& record);
    void makeBlockMenu();
    void setUi();
    void menuButtonCallback(engine::Ref* sender);
    void moveAppStore(const std::string& package);

    engine::LayerColor* blockLayer = nullptr;
    engine::Menu* buttonMenu = nullptr;
    std::string imageFile;
    std::string storePackage;
    std::string promoText;

protected:
    explicit AdAppPopup(const PopupInfo& record);
};
