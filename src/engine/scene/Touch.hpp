#pragma once

#include "engine/base/Geometry.hpp"
#include "engine/base/Ref.hpp"

namespace engine {

// One finger, in design points (origin bottom-left, y up).
class Touch : public Ref {
public:
    static Touch* create(int id, const Vec2& location);
    int getId() const { return id_; }
    const Vec2& getLocation() const { return location_; }
    const Vec2& getPreviousLocation() const { return previous_; }
    const Vec2& getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    // Moves the finger (keeps the previous location).
    void moveTo(const Vec2& location);

private:
    Touch() = default;
    int id_ = 0;
    Vec2 location_, previous_, start_;
};

} // namespace engine
