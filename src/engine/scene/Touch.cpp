/*
 * Tracks one finger: creation sets all three points alike, so the first delta is zero until moveTo
 * shifts them.
 */
#include "engine/scene/Touch.hpp"

namespace engine {

Touch* Touch::create(int id, const Vec2& location) {
    return makeAutoreleased(new Touch(), [&](Touch& touch) {
        touch.id_ = id;
        touch.location_ = touch.previous_ = touch.start_ = location;
    });
}

void Touch::moveTo(const Vec2& location) {
    previous_ = location_;
    location_ = location;
}

} // namespace engine
