#pragma once

namespace engine {
class LayerColor;
class Menu;
class Node;
class Ref;
} // namespace engine

// The backdrop every popup starts with: a black layer at alpha 100 over the whole window, added to `popup`
// with tag 0 and filled with touch blockers, so nothing below the popup reacts.
engine::LayerColor* addModalBackdrop(engine::Node* popup);

// A menu that covers `picture` (anchor and position (0, 0), the picture's size), added to it at `zOrder`, so
// the buttons placed in it use the picture's own coordinates.
engine::Menu* addButtonMenu(engine::Node* picture, int zOrder);

// The first step of every popup button press: the pressed button, or null (and nothing else done) when
// `sender` is not a node. Plays the click and keeps `popup` alive until the end of the frame, because the
// owner's answer may remove the popup or open the next one.
engine::Node* acceptPress(engine::Node* popup, engine::Ref* sender);

// How long touches reach nothing after a popup or box closed on a press.
inline constexpr float kQuietAfterClose = 0.3f;

// Takes `popup` off screen (with cleanup) after a press of one of its buttons. The rest of that gesture and
// the touches of the next kQuietAfterClose seconds reach nothing, so the second tap of a double tap never
// lands on what lay beneath the popup (the start bar under an event's button).
void closePopup(engine::Node* popup);
