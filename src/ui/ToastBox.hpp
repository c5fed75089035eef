#pragma once

#include "engine/scene/Layer.hpp"
#include "ui/ToastBoxDelegate.hpp"

#include <functional>
#include <string>

namespace engine {
class Ref;
class Scale9Sprite;
} // namespace engine

// The modal message box: a dimmed screen, a nine-slice panel with one centred message and one or two
// buttons, an optional pop-in. It reports the pressed button (index 0 = first text, 1 = second text) to its
// button callback, else to its delegate, never both, then removes itself.
// Made by `create` (autoreleased); the creator adds it to a parent, which owns it from then on.
// While it is on screen it is Util::openMessageBox; that pointer is cleared however the box goes away.
class ToastBox : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "ToastBox"; }

    using ButtonCallback = std::function<void(ToastBox* box, int index)>;
    using OpenedCallback = std::function<void(bool opened)>;

    static ToastBox* create(OpenedCallback opened, const std::string& message, const std::string& firstButton,
                            const std::string& secondButton, bool animated);
    static ToastBox* create(ButtonCallback callback, const std::string& message,
                            const std::string& firstButton, const std::string& secondButton, bool animated);
    // An empty second text means one button.
    static ToastBox* create(const std::string& message, const std::string& firstButton,
                            const std::string& secondButton, bool animated);
    ~ToastBox() override;

    // Lays the box out and registers it as the open message box.
    void setContents(const std::string& message, const std::string& firstButton,
                     const std::string& secondButton);
    // For a child who cannot read yet: a drawn cross beside the first button's text ("no") and a tick
    // beside the second's ("yes"). The texts stay; a box with one button gets none.
    void markNoAndYes();
    // Handler of both buttons: click sound, report, remove.
    void menuButtonCallback(engine::Ref* sender);

    void onExit() override;

    ToastBoxDelegate* delegate = nullptr;
    ButtonCallback buttonCallback;
    OpenedCallback openedCallback;
    bool isAnimated = false;

    // The panel (for layout checks).
    engine::Scale9Sprite* getPanel() const { return panel_; }

protected:
    ToastBox(OpenedCallback opened, const std::string& message, const std::string& firstButton,
             const std::string& secondButton, bool animated);
    ToastBox(ButtonCallback callback, const std::string& message, const std::string& firstButton,
             const std::string& secondButton, bool animated);
    ToastBox(const std::string& message, const std::string& firstButton, const std::string& secondButton,
             bool animated);

private:
    void unregister();
    engine::Scale9Sprite* panel_ = nullptr;
};
