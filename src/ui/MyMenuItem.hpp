#pragma once

#include "engine/scene/MenuItem.hpp"

#include <string>

// An image button from a picture file (isFrame false) or from a frame of a loaded sprite sheet (isFrame
// true); while pressed it shows the picture enlarged by 10 % around its centre. Made by `create`
// (autoreleased); the menu it joins owns it.
class MyMenuItem : public engine::MenuItemImage {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "MyMenuItem"; }

    static MyMenuItem* create(const std::string& name, const Callback& callback, bool isFrame);
    ~MyMenuItem() override;

protected:
    MyMenuItem(const std::string& name, const Callback& callback, bool isFrame);
};
