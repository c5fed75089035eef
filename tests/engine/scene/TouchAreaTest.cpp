// Touch areas of small buttons: grown to a child's fingertip around their centre, the gap shared out
// between neighbours, never smaller than drawn.
#include "engine/scene/TouchArea.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::Rect;

// Both lists run in button order: `expected[i]` is the touch area of `drawn[i]`, also where a
// button is to stay just as it is drawn.
struct Case {
    const char* name;
    std::vector<Rect> drawn;
    std::vector<Rect> expected;
};

TEST(TouchAreaTest, SmallButtonsGrowAroundTheirCentreAndShareTheGap) {
    // Take the neighbours 10 apart: grown to 76 they would span x -8 to 68 and 62 to 138,
    // overlapping by 6, so both are cut at 65, the middle of the gap from 60 to 70, and each keeps
    // a width of 73. For the diagonal pair the gap is 20 across and 10 up, so only x is cut, at
    // 50, and the heights stay 76 although they overlap.
    const Case cases[] = {
        {"a 60-point close button grows to 76 around its centre",
         {Rect(762, 457, 60, 60)},
         {Rect(754, 449, 76, 76)}},
        {"a wide, low button grows only in height", {Rect(0, 0, 180, 64)}, {Rect(0, -6, 180, 76)}},
        {"a button of 76 or more stays as drawn", {Rect(10, 10, 90, 76.8f)}, {Rect(10, 10, 90, 76.8f)}},
        {"areas that only touch are both kept",
         {Rect(0, 0, 60, 60), Rect(76, 0, 60, 60)},
         {Rect(-8, -8, 76, 76), Rect(68, -8, 76, 76)}},
        {"neighbours 10 apart split the gap halfway",
         {Rect(0, 0, 60, 60), Rect(70, 0, 60, 60)},
         {Rect(-8, -8, 73, 76), Rect(65, -8, 73, 76)}},
        {"one above the other split vertically",
         {Rect(0, 0, 38, 24), Rect(0, 30, 38, 24)},
         {Rect(-19, -26, 76, 53), Rect(-19, 27, 76, 53)}},
        {"diagonal neighbours are cut across the wider gap",
         {Rect(0, 0, 40, 40), Rect(60, 50, 40, 40)},
         {Rect(-18, -18, 68, 76), Rect(50, 32, 68, 76)}},
        {"a small button next to a big one stops halfway to it",
         {Rect(0, 0, 60, 60), Rect(66, -20, 200, 100)},
         {Rect(-8, -8, 71, 76), Rect(66, -20, 200, 100)}},
        {"a button drawn with no size (its picture is missing) is not touched",
         {Rect(100, 100, 0, 0)},
         {Rect(100, 100, 0, 0)}},
        {"buttons drawn over each other keep their grown areas",
         {Rect(0, 0, 60, 60), Rect(30, 0, 60, 60)},
         {Rect(-8, -8, 76, 76), Rect(22, -8, 76, 76)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect> areas = engine::touchAreas(c.drawn);
        // The size has to match before the loop indexes both lists by `i`; a mismatch ends the
        // whole test, and the cases after it do not run.
        ASSERT_EQ(areas.size(), c.expected.size());
        for (std::size_t i = 0; i < areas.size(); ++i) {
            // Edges are compared rather than widths, with float tolerance, since a far edge is a
            // sum: 65 + 73 = 138.
            EXPECT_FLOAT_EQ(areas[i].getMinX(), c.expected[i].getMinX()) << "button " << i;
            EXPECT_FLOAT_EQ(areas[i].getMinY(), c.expected[i].getMinY()) << "button " << i;
            EXPECT_FLOAT_EQ(areas[i].getMaxX(), c.expected[i].getMaxX()) << "button " << i;
            EXPECT_FLOAT_EQ(areas[i].getMaxY(), c.expected[i].getMaxY()) << "button " << i;
        }
        // The same buttons in the other order get the same areas.
        std::vector<Rect> reversed(c.drawn.rbegin(), c.drawn.rend());
        const std::vector<Rect> back = engine::touchAreas(reversed);
        // Button `i` stands at `size - 1 - i` in the reversed list, so with two buttons 0 is
        // checked against 1 and 1 against 0.
        for (std::size_t i = 0; i < areas.size(); ++i)
            EXPECT_EQ(back[areas.size() - 1 - i], areas[i]) << "button " << i << " in reverse order";
    }
}

} // namespace
