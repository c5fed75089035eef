/*
 * Runs a round of the habit game on top of the GameScene frame. init picks the character pair,
 * starts the opening and schedules gameSchedule, which polls the shared flags until
 * GameScene::startGame clears them. Then initGame lays out one container layer per stage, makeBg
 * fills the current one and startInGame starts it. A stage reports back through endFormat, which
 * either hands over to the next container or calls endGame. stageIndex ties these steps together,
 * so it must be advanced before makeBg and startInGame run for the next stage.
 */
#include "game/GameHabitCharacter.hpp"

#include "app/Util.hpp"
#include "game/BrushTeethLayer.hpp"

#include "engine/action/CompositeActions.hpp"
#include "engine/action/InstantActions.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Ref.hpp"
#include "engine/runtime/Clock.hpp"

#include <cstdlib>
#include <utility>

using namespace engine;

namespace {

// The habitType value that has stages here; with another value stageCount is 0 and makeBg builds
// nothing.
constexpr int kBrushTeeth = 1;

struct CharacterId {
    const char* name;
    int gameId;
};
// The ids have a gap (4 is followed by 6), so an entry's position in the table cannot stand in for
// its id.
constexpr CharacterId kCharacterIds[] = {{"dabbin", 0}, {"zimmi", 1}, {"dunka", 2},
                                         {"fiffa", 3},  {"tewin", 4}, {"wumpo", 6}};

// Fisher-Yates over the C generator, which init seeded from the engine clock (so headless runs replay).
void shuffle(std::vector<std::string>& names) {
    // With two names the loop runs once, at i = 2, and names[1] changes places with names[0] or
    // with itself. Lists of zero or one name are left alone.
    for (std::size_t i = names.size(); i > 1; --i)
        std::swap(names[i - 1], names[static_cast<std::size_t>(std::rand()) % i]);
}

} // namespace

Scene* GameHabitCharacter::createScene() {
    Scene* scene = Scene::create();
    if (GameHabitCharacter* layer = create())
        scene->addChild(layer);
    return scene;
}

GameHabitCharacter* GameHabitCharacter::create() {
    return makeAutoreleased<GameHabitCharacter>();
}

bool GameHabitCharacter::init() {
    // Both values must be set before GameScene::init, which builds the card row by looping up to
    // slotCount.
    cardSizeClass = 1;
    slotCount = 10;
    if (!GameScene::init())
        return false;
    std::srand(static_cast<unsigned>(currentTimeSeconds()));

    if (Util::shared()->habitType == kBrushTeeth) {
        firstCharacterSet = {"dabbin", "wumpo"};
        secondCharacterSet = {"zimmi", "dunka"};
        shuffle(firstCharacterSet);
        shuffle(secondCharacterSet);
    }

    Settings& settings = Settings::shared();
    // The stored value names the pair for this round, and the opposite is written back for the
    // next: a stored 1 selects the first set and leaves 0 behind.
    int stored = settings.getIntegerForKey("isDabbinHabit", -1);
    if (stored == -1) {
        useFirstSet = std::rand() % 100 < 50;
        settings.setIntegerForKey("isDabbinHabit", useFirstSet ? 1 : 0);
    } else {
        useFirstSet = stored == 1;
        settings.setIntegerForKey("isDabbinHabit", useFirstSet ? 0 : 1);
    }
    settings.flush();

    // Must follow GameScene::init, which resets both names to op.jpg and ed.jpg, and precede
    // initOpeningScene, which loads opImage.
    setRoundImages();
    initOpeningScene(nullptr);
    schedule([this](float dt) { gameSchedule(dt); }, 0.1f, "gameSchedule");
    return true;
}

void GameHabitCharacter::setRoundImages() {
    opImage = useFirstSet ? "op_1.jpg" : "op_2.jpg";
    edImage = useFirstSet ? "ed_1.jpg" : "ed_2.jpg";
}

int GameHabitCharacter::stageCount() const {
    return Util::shared()->habitType == kBrushTeeth ? 2 : 0;
}

// Stays scheduled for the life of the scene. isBusy holds it back during the opening and
// gameStarted stops a second start; since GameScene::startGame clears both, a later opening leads
// to a new round through the same check.
void GameHabitCharacter::gameSchedule(float) {
    if (isPaused || isBusy || gameStarted)
        return;
    gameStarted = true;
    initGame();
    makeBg();
    startInGame();
}

void GameHabitCharacter::set_gameid(const std::string& name) {
    for (const CharacterId& character : kCharacterIds) {
        if (name == character.name) {
            Util::shared()->gameId = character.gameId;
            return;
        }
    }
}

// With two stages the z-orders are 3 and 2, so the earlier stage covers the later one and can fade
// out over it. Containers start one screen width to the right, and the first is then moved to 0.
void GameHabitCharacter::initGame() {
    stageIndex = 0;
    const int n = stageCount();
    if (Util::shared()->habitType == kBrushTeeth)
        stageCards[0] = stageCards[1] = 3;
    for (int i = 0; i < n; ++i) {
        stageLayers[i] = Layer::create();
        stageLayers[i]->setPositionX(visibleSize.width);
        addChild(stageLayers[i], n + 1 - i);
    }
    if (n > 0)
        stageLayers[stageIndex]->setPositionX(0);
    setVisibleCardLayer(false, 10);
    setVisibleCardLayer(true, stageCards[stageIndex]);
}

// Builds the stage for stageIndex inside its container without starting it. When no stage can be
// made the container stays empty, and startInGame then finds nothing to start.
void GameHabitCharacter::makeBg() {
    const std::vector<std::string>& names = currentSet();
    if (stageIndex < 0 || stageIndex >= static_cast<int>(names.size()) || !stageLayers[stageIndex]) {
        log("____ %s, NO STAGE :: %d", "makeBg", stageIndex);
        return;
    }
    const std::string& name = names[static_cast<std::size_t>(stageIndex)];
    // Stored before the stage is created, so code that runs during its construction already sees
    // this character's id. baseFolder was formatted in init and does not follow the change.
    set_gameid(name);
    if (Util::shared()->habitType != kBrushTeeth)
        return;
    BrushTeethLayer* stage = BrushTeethLayer::createLayer(baseFolder + name + "/");
    if (!stage) {
        log("____ %s, STAGE IS NOT CONSIST :: %s", "makeBg", name.c_str());
        return;
    }
    stage->baseFolder = baseFolder;
    stage->delegate = this;
    stage->gameScene = this;
    // startInGame finds the stage again by this tag.
    stage->setTag(0);
    stageLayers[stageIndex]->addChild(stage);
}

void GameHabitCharacter::startInGame() {
    Layer* container = stageIndex >= 0 && stageIndex < kMaxStages ? stageLayers[stageIndex] : nullptr;
    if (!container)
        return;
    if (auto* stage = dynamic_cast<HabitFormat*>(container->getChildByTag(0)))
        stage->startGame();
}

// Hand-over in seconds after the report: at 1 the finished stage starts its 2 second fade, the
// next container jumps to x = 0 beneath it and the card row changes; at 3 the finished container
// is removed and the next stage starts.
void GameHabitCharacter::endFormat(HabitFormat*) {
    log("endFormat");
    // With two stages, index 0 goes on to the hand-over and index 1 ends the round.
    if (stageIndex >= stageCount() - 1) {
        setInitCardLayer();
        endGame();
        return;
    }
    // Taken before stageIndex moves on, because the delayed fade must still act on the old
    // container.
    Layer* finished = stageLayers[stageIndex];
    finished->runAction(Sequence::create(
        {DelayTime::create(1), CallFunc::create([this, finished] { fadeAll(finished, true, 2.0f); }),
         DelayTime::create(2), RemoveSelf::create()}));

    ++stageIndex;
    makeBg();
    // gameStarted is still true here, so clearing this flag does not make gameSchedule build the
    // stages again.
    isBusy = false;
    stageLayers[stageIndex]->runAction(
        Sequence::create({DelayTime::create(1), MoveTo::create(0, Vec2(0, 0))}));
    runAction(Sequence::create({DelayTime::create(3), CallFunc::create([this] { startInGame(); })}));
    runAction(Sequence::create({DelayTime::create(1), CallFunc::create([this] {
                                    setVisibleCardLayer(false, 10);
                                    setVisibleCardLayer(true, stageCards[stageIndex]);
                                    setInitCardLayer();
                                })}));
}

void GameHabitCharacter::endGame() {
    // Comes before the pair is flipped, so that edImage still names the picture of the round just
    // played.
    initEndingScene();
    if (Layer* last = stageLayers[stageIndex]) {
        // The stage that reported is still inside its own callback.
        engine::keepUntilFrameEnd(last);
        last->removeFromParentAndCleanup(true);
    }
    // Must be cleared before stageIndex returns to 0, or the wrong slot would be emptied and this
    // one would keep a pointer to a removed layer.
    stageLayers[stageIndex] = nullptr;
    // A restart within this scene plays the other pair without reading the stored setting again.
    useFirstSet = !useFirstSet;
    setRoundImages();
    cardSizeClass = 1;
    slotCount = 10;
    stageIndex = 0;
}

// Passes a card granted by a stage on to the reward popup of the base scene.
void GameHabitCharacter::cardFormat(SpriteFrame* frame, int cardNumber) {
    log("cardFormat");
    showGetItemPopup(frame, cardNumber);
}
