#pragma once

namespace engine {
class Node;
} // namespace engine

// What more than one of MainScene's units uses: the tags of the layer's popups and the small helpers below.
// The helpers are defined in MainScene.cpp.
namespace mainscene {

inline constexpr int kLoadingTag = 2;
inline constexpr int kSettingsTag = 100;
inline constexpr int kMessageBoxTag = 102;
inline constexpr int kAdPopupTag = 103;
inline constexpr int kExitBoxTag = 104;
inline constexpr int kEventPopupTag = 105;
inline constexpr int kNetworkErrorTag = 190;

// True when the texts and sounds are Korean ("is_korean" is 1).
bool isKorean();
// The height of the visible area.
float visibleHeight();
// The popups (not the message boxes) are laid out from their bottom-left corner at the scene's origin.
engine::Node* atOrigin(engine::Node* popup);

} // namespace mainscene
