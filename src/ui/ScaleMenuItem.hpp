#pragma once

#include "engine/scene/MenuItem.hpp"

#include <string>

// An image button built from a picture file; while pressed it shows the picture enlarged by 10 % around its
// centre. Checks that the file loads: a missing picture leaves an empty item (no images, no callback, zero
// size) and one log line. Made by `create` (autoreleased); the menu it joins owns it.
class ScaleMenuItem : public engine::MenuItemImage {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "ScaleMenuItem"; }

    static ScaleMenuItem* create(const std::string& imagePath, const Callback& callback);
    ~ScaleMenuItem() override;

protected:
    ScaleMenuItem(const std::string& imagePath, const Callback& callback);
};
