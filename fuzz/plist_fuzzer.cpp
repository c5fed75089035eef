// The property-list reader behind every sprite sheet and text table: any bytes parse or are refused.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "engine/assets/PlistReader.hpp"

namespace {

// Touches every value the way the sheet loader does, so a malformed tree cannot hide from the sanitizers.
void walk(const engine::PlistValue& value, int depth) {
    HABIT_FUZZ_CHECK(depth < 100000);
    (void)value.asString();
    (void)value.asNumber();
    (void)value.asBool();
    if (const auto* dict = value.dict())
        for (const auto& [key, member] : *dict) {
            float x, y, w, h;
            (void)engine::parsePlistRect(member.asString(), x, y, w, h);
            walk(member, depth + 1);
        }
    if (const auto* array = value.array())
        for (const auto& member : *array)
            walk(member, depth + 1);
}

} // namespace

HABIT_FUZZ_TARGET(plist) {
    engine::PlistValue root;
    std::string error;
    if (engine::parsePlist(reinterpret_cast<const char*>(data), size, root, &error))
        walk(root, 0);
    else
        HABIT_FUZZ_CHECK(!error.empty());
    const std::string asText = fuzz::text(data, size);
    float x, y, w, h;
    (void)engine::parsePlistPoint(asText, x, y);
    (void)engine::parsePlistRect(asText, x, y, w, h);
    return 0;
}
