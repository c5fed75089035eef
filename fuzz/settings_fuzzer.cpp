// The settings file loader: any file loads (as defaults when damaged), and what it loads flushes into a file
// that loads back to the same values.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "engine/assets/Settings.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

bool sameValue(const engine::Settings::Value& a, const engine::Settings::Value& b) {
    if (a.index() != b.index())
        return false;
    if (const float* fa = std::get_if<float>(&a)) {
        const float fb = std::get<float>(b);
        if (std::isnan(*fa) || std::isnan(fb))
            return std::isnan(*fa) && std::isnan(fb);
        return std::memcmp(fa, &fb, sizeof fb) == 0;
    }
    return a == b;
}

} // namespace

HABIT_FUZZ_TARGET(settings) {
    const std::string path = fuzz::prepareEngine() + "fuzz-settings.json";
    std::error_code ignored;
    std::filesystem::remove(path + ".bad", ignored);
    fuzz::writeFile(path, fuzz::text(data, size));

    engine::Settings& settings = engine::Settings::shared();
    settings.load(path);
    const auto loaded = settings.values();
    std::filesystem::remove(path + ".bad", ignored);
    HABIT_FUZZ_CHECK(settings.flush());
    settings.load(path);
    // The file the store wrote itself is never taken for a damaged one.
    HABIT_FUZZ_CHECK(!std::filesystem::exists(path + ".bad"));
    const auto reloaded = settings.values();
    HABIT_FUZZ_CHECK(reloaded.size() == loaded.size());
    for (const auto& [key, value] : loaded) {
        auto found = reloaded.find(key);
        HABIT_FUZZ_CHECK(found != reloaded.end());
        HABIT_FUZZ_CHECK(sameValue(value, found->second));
    }
    return 0;
}
