#pragma once

#include <string>

// Plays a sound effect once at volume 1.0, only while the sound switch (Util::isBackSound) is on.
void playEffect(const std::string& file);

// The click every popup button makes.
inline constexpr const char* kClickSound = "sound/ui_base_2.mp3";
// The font of every popup text.
inline constexpr const char* kPopupFont = "common/font/marzel.ttf";
