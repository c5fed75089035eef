// The game scene's layout file ("strings.json" of a stage folder): any file leaves the scene with texts and
// face values, or with its initial ones.

#include "FuzzEnvironment.hpp"
#include "FuzzTarget.hpp"

#include "game/GameScene.hpp"

namespace {

// Opens the reader to the fuzzer; the scene is never entered.
class LayoutProbe : public GameScene {
public:
    using GameScene::readLayout;
};

} // namespace

HABIT_FUZZ_TARGET(layout) {
    const std::string& folder = fuzz::prepareEngine();
    fuzz::writeFile(folder + "strings.json", fuzz::text(data, size));
    auto* probe = new LayoutProbe();
    probe->baseFolder = folder;
    probe->readLayout();
    probe->release();
    return 0;
}
