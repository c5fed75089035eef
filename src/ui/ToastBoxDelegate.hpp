#pragma once

class ToastBox;

// Told which button of a message box was pressed, when the box has no button callback.
class ToastBoxDelegate {
public:
    virtual ~ToastBoxDelegate() = default;
    virtual void clickedButtonAtIndex(ToastBox* box, int index) = 0;
};
