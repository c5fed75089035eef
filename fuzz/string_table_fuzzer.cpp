// The XML text tables of the menus and the game: any bytes read as the plain reading reads them
// (fuzz::plainStringTable), and every entry is found again by its key.

#include "FuzzTarget.hpp"
#include "PlainStringTable.hpp"

#include "app/StringTable.hpp"

#include <string>

HABIT_FUZZ_TARGET(string_table) {
    const char* bytes = reinterpret_cast<const char*>(data);
    StringTable table = parseStringTable(bytes, size);
    const auto expected = fuzz::plainStringTable(bytes, size);
    HABIT_FUZZ_CHECK(table.size() == expected.size());
    auto want = expected.begin();
    for (const auto& [key, value] : table) {
        HABIT_FUZZ_CHECK(key == want->first && value == want->second);
        HABIT_FUZZ_CHECK(lookupText(table, std::string(key)) == value);
        ++want;
    }
    return 0;
}
