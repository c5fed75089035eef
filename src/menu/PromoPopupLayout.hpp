#pragma once

#include "engine/scene/MenuItem.hpp"

namespace engine {
class Menu;
class Node;
} // namespace engine

class ScaleMenuItem;

// The parts the app-promotion and event popups share, once laid out.
struct PromoPopupLayout {
    engine::Menu* buttonMenu = nullptr;
    // The button at the bottom centre (tag 10) that carries the popup's own label.
    ScaleMenuItem* actionButton = nullptr;
};

// Puts `picture` at the centre of `backdrop` (tag 1, z 1) at scale 0.3, ready to pop in, with a button menu
// over it: the close button (tag 100) at its top right and the action button (tag 10) at its bottom centre,
// both reporting to `callback`.
PromoPopupLayout layOutPromoPopup(engine::Node* backdrop, engine::Node* picture,
                                  const engine::MenuItem::Callback& callback);

// Lets the laid-out popup grow from 0.3 to its full size in 0.3 s (back-out easing). Its full size is scale
// 1, unless the picture with its buttons and labels would not fit the screen at that scale: it is then shrunk
// until all of it, the close button included, is on screen (one log line naming `owner`), so a picture too
// large for the screen never hides the way out of the popup. Call it once everything is on the picture.
void popInPromoPopup(engine::Node* picture, const char* owner);
