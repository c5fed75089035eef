#pragma once

#include <span>

// The window's icon: the PNG of the 64 x 64 desktop icon (dist/icons), built into the program so a window
// shows it wherever the program runs from (cmake/EmbedWindowIcon.cmake writes the definition).
std::span<const unsigned char> windowIconPng();
