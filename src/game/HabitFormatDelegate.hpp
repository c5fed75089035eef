#pragma once

namespace engine {
class SpriteFrame;
}

class HabitFormat;

// How a stage reports to the host that runs it.
class HabitFormatDelegate {
public:
    // The stage is finished; the host moves on (next stage or ending) and disposes of it.
    virtual void endFormat(HabitFormat* stage) = 0;
    // The stage grants a reward card; `cardNumber` selects the card's voice on the host side.
    virtual void cardFormat(engine::SpriteFrame* frame, int cardNumber) = 0;

protected:
    // Stages never delete their host through this interface.
    ~HabitFormatDelegate() = default;
};
