// The XML text tables of the menus and the game.

#include "FuzzTarget.hpp"

#include "menu/StringTable.hpp"

HABIT_FUZZ_TARGET(string_table) {
    StringTable table = parseStringTable(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : table)
        HABIT_FUZZ_CHECK(lookupText(table, key) == value);
    return 0;
}
