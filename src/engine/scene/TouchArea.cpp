#include "engine/scene/TouchArea.hpp"

#include <algorithm>

namespace engine {

namespace {

Rect grown(const Rect& r, float minSide) {
    // Nothing drawn (an item whose picture is missing): nothing to touch either.
    if (r.size.width <= 0 || r.size.height <= 0)
        return r;
    const float w = std::max(r.size.width, minSide), h = std::max(r.size.height, minSide);
    return Rect(r.getMidX() - w / 2, r.getMidY() - h / 2, w, h);
}

// Overlap with a common inner part; rectangles that only touch along an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
           b.getMinY() < a.getMaxY();
}

Rect fromEdges(float minX, float minY, float maxX, float maxY) {
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

std::vector<Rect> touchAreas(const std::vector<Rect>& drawn, float minSide) {
    std::vector<Rect> areas;
    areas.reserve(drawn.size());
    for (const Rect& r : drawn)
        areas.push_back(grown(r, minSide));
    // Each pair is judged on the grown areas and cut on lines that depend on the drawn rectangles only,
    // so the result does not depend on the order of the buttons.
    std::vector<Rect> result = areas;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        float minX = result[i].getMinX(), minY = result[i].getMinY();
        float maxX = result[i].getMaxX(), maxY = result[i].getMaxY();
        const Rect& me = drawn[i];
        for (std::size_t j = 0; j < drawn.size(); ++j) {
            const Rect& other = drawn[j];
            if (j == i || !overlaps(areas[i], areas[j]) || overlaps(me, other))
                continue;
            // The gaps between the drawn rectangles on each axis (negative: they share that range).
            const float gapX = std::max(other.getMinX() - me.getMaxX(), me.getMinX() - other.getMaxX());
            const float gapY = std::max(other.getMinY() - me.getMaxY(), me.getMinY() - other.getMaxY());
            // Cut across the wider gap: the line halfway across it leaves each button the most room.
            if (gapX >= gapY) {
                if (other.getMinX() >= me.getMaxX())
                    maxX = std::min(maxX, (me.getMaxX() + other.getMinX()) / 2);
                else
                    minX = std::max(minX, (other.getMaxX() + me.getMinX()) / 2);
            } else {
                if (other.getMinY() >= me.getMaxY())
                    maxY = std::min(maxY, (me.getMaxY() + other.getMinY()) / 2);
                else
                    minY = std::max(minY, (other.getMaxY() + me.getMinY()) / 2);
            }
        }
        result[i] = fromEdges(minX, minY, maxX, maxY);
    }
    return result;
}

} // namespace engine
