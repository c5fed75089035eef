// The rule that turns a picture address into its cache file name: whatever the address, the name is empty
// or one plain file directly inside the cache folder.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "app/Util.hpp"

HABIT_FUZZ_TARGET(image_name) {
    const std::string name = Util::getImageName(fuzz::text(data, size));
    if (name.empty())
        return 0;
    HABIT_FUZZ_CHECK(name.size() <= 255);
    HABIT_FUZZ_CHECK(name.find(".png") != std::string::npos);
    HABIT_FUZZ_CHECK(name[0] != '.' && name[0] != '-');
    for (unsigned char c : name)
        HABIT_FUZZ_CHECK(c != '/' && c != '\\' && c >= 0x20 && c != 0x7f);
    return 0;
}
