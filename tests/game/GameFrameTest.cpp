// The game scene frame: layout and faces, services, card row, pause and exit, ending and restart.
#include "GameFixture.hpp"

#include "app/GameApp.hpp"
#include "menu/MainScene.hpp"
#include "support/DrawnPixels.hpp"
#include "support/Files.hpp"
#include "support/TraceLines.hpp"
#include "ui/ToastBox.hpp"

#include "engine/assets/Animation.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Sprite.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

using GameFrameTest = GameFixture;

// Looks only at the direct children of the given node and returns the first ToastBox, or null when
// there is none. The tests pass the game layer itself, because the box is added there, and they
// use the null result to prove that a box has been closed.
ToastBox* openBox(Node* scene) {
    for (Node* child : scene->getChildren())
        if (auto* box = dynamic_cast<ToastBox*>(child))
            return box;
    return nullptr;
}

// The folder is built from the kind and id that SetUp stores, 5 and 0, plus a language suffix.
// Only the value 1 gives the plain folder; 0, 2 and a missing key all end in "_en". The setting
// has to be written before create(), since the folder is already fixed on the object that create()
// returns.
TEST_F(GameFrameTest, BaseFolderFollowsTheLanguage) {
    const std::pair<int, std::string> cases[] = {{1, "game5_0/"}, {0, "game5_0_en/"}, {2, "game5_0_en/"}};
    for (const auto& [korean, folder] : cases) {
        Settings::shared().setIntegerForKey("is_korean", korean);
        EXPECT_EQ(GameHabitCharacter::create()->baseFolder, folder) << korean;
    }
    Settings::shared().deleteValueForKey("is_korean");
    EXPECT_EQ(GameHabitCharacter::create()->baseFolder, "game5_0_en/");
}

// Reads the layout through create() alone, without running the scene. The kind is changed to 9
// before the first create(), so the folder becomes game9_0_en and the strings.json written here is
// the one that is found.
TEST_F(GameFrameTest, LayoutFileGivesFacesAndRejectsShortArrays) {
    // A game folder of the test's own, found through the search path.
    Util::shared()->gameKind = 9;
    FileUtils::shared().addSearchPath(tempDir());
    // opVal holds x, y, face width, face angle and face id in that order. opSubVal has three
    // numbers where five are needed, so it must be refused as a whole rather than filled in part.
    test::writeFile(tempDir() + "game9_0_en/strings.json",
                    R"({"opText":"hello","opVal":[100,50,-120.7,15.9,3],"opSubVal":[1,2,3]})");
    GameHabitCharacter* scene = GameHabitCharacter::create();
    EXPECT_EQ(scene->opText, "hello");
    EXPECT_EQ(scene->edText, "");
    // The file counts y from the top and the scene from the bottom, so 50 becomes 614 - 50 = 564.
    EXPECT_EQ(scene->opPos, Vec2(100, 614 - 50));
    // Fractions are cut towards zero, not rounded: -120.7 gives -120 and 15.9 gives 15. The minus
    // sign has to survive, as a negative width mirrors the face.
    EXPECT_EQ(scene->opFaceWidth, -120);
    EXPECT_EQ(scene->opFaceAngle, 15);
    EXPECT_EQ(scene->opFaceId, 3);
    // A refused array leaves the face id at -1, meaning no face, and writes one log line that
    // names the key.
    EXPECT_EQ(scene->opSubFaceId, -1);
    EXPECT_EQ(countLog("opSubVal"), 1);
    // No "edVal": no ending face, the other values stay 0.
    EXPECT_EQ(scene->edFaceId, -1);
    EXPECT_EQ(scene->edPos, Vec2());

    // A file that cannot be parsed is a different case from a missing key: the face id then stays
    // 0 instead of becoming -1, and the texts stay empty. The second create() reads the file
    // again, so overwriting it is enough.
    test::writeFile(tempDir() + "game9_0_en/strings.json", "{not json");
    scene = GameHabitCharacter::create();
    EXPECT_EQ(scene->opFaceId, 0);
    EXPECT_EQ(scene->opText, "");
}

// Covers placeFace, which sizes a face to a wanted width and adds it to the picture, and
// faceOffsetOf, which reads the distance by which a face is shifted from the last byte of its
// image file.
TEST_F(GameFrameTest, FacesAreScaledMirroredAndShiftedByTheirTrailingByte) {
    Node* picture = Node::create();
    Sprite* plain = GameScene::placeFace(picture, Vec2(300, 200), -120, 0, 5);
    ASSERT_NE(plain, nullptr);
    const float width = plain->getContentSize().width;
    // The wanted width is -120. Its sign goes into the x scale only, which mirrors the face, while
    // the y scale uses the absolute value so that the face stays upright.
    EXPECT_FLOAT_EQ(plain->getScaleX(), -120 / width);
    EXPECT_FLOAT_EQ(plain->getScaleY(), 120 / width);
    EXPECT_EQ(plain->getPosition(), Vec2(300, 200));

    // Face 0 carries its placement byte: with angle 0 it moves straight down by scale x distance.
    const int distance = GameScene::faceOffsetOf("face0_0.png");
    // Half of the other face's width is cut to an int here, so the resulting scale need not be
    // exactly 0.5. The checks below therefore read the scale back from the sprite instead of
    // computing it.
    Sprite* shifted = GameScene::placeFace(picture, Vec2(300, 200), static_cast<int>(width / 2), 0, 0);
    ASSERT_NE(shifted, nullptr);
    const float s = shifted->getScaleX();
    EXPECT_NEAR(shifted->getPositionX(), 300, 1e-3);
    EXPECT_NEAR(shifted->getPositionY(), 200 - s * distance, 1e-3);
    // Both faces were attached to the picture by placeFace itself; the test never calls addChild.
    EXPECT_EQ(picture->getChildrenCount(), 2u);

    // The byte is read as signed; a picture without it gives 0 and a log line.
    const std::string png = test::readFile(FileUtils::shared().fullPathForFilename("face0_5.png"));
    test::writeFile(tempDir() + "no_byte.png", png);
    // 0xF6 is 246 as an unsigned byte and 246 - 256 = -10 as a signed one. Appending it after the
    // image data is all that makes this file differ from no_byte.png.
    test::writeFile(tempDir() + "minus_ten.png", png + '\xF6');
    EXPECT_EQ(GameScene::faceOffsetOf(tempDir() + "minus_ten.png"), -10);
    EXPECT_EQ(GameScene::faceOffsetOf(tempDir() + "no_byte.png"), 0);
    EXPECT_EQ(countLog("NO PLACEMENT BYTE"), 1);
}

// Builds a chain four levels deep in which every level also gets a leaf beside the chain node.
// That makes 1 + 4 x 2 = 9 nodes, so a fade that stopped at the direct children or followed just
// one branch would leave some of them visible.
TEST_F(GameFrameTest, FadeAllReachesEveryDepth) {
    startScene();
    Node* root = Node::create();
    Node* node = root;
    for (int depth = 0; depth < 4; ++depth) {
        Node* child = Node::create();
        node->addChild(child);
        node->addChild(Node::create());
        node = child;
    }
    game->addChild(root);
    game->fadeAll(root, true, 0.5f);
    advance(0.5);
    std::vector<Node*> all{root};
    // The list grows while it is walked, which visits the tree level by level. It is indexed
    // because push_back may move the elements and would invalidate an iterator.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (Node* child : all[i]->getChildren())
            all.push_back(child);
    EXPECT_EQ(all.size(), 9u);
    for (Node* each : all)
        EXPECT_EQ(each->getOpacity(), 0);
}

// Without a stored height the frame keeps its 1024 x 614. With 700 stored only the frame grows;
// the design resolution must stay at 614, because the layout coordinates are measured in it.
TEST_F(GameFrameTest, RestoreFullViewUsesTheStoredHeightOrKeepsTheFrame) {
    startScene();
    View* view = Director::shared().getView();
    game->restoreFullView();
    EXPECT_EQ(view->getFrameSize(), Size(1024, 614));
    Settings::shared().setFloatForKey("view_height_big", 700);
    game->restoreFullView();
    EXPECT_EQ(view->getFrameSize(), Size(1024, 700));
    EXPECT_EQ(view->getDesignResolutionSize(), Size(1024, 614));
}

// Cards get the tags 10, 11 and so on in slot order. The second card is requested 0.5 s after the
// first, so this also checks that two requests close together still take separate slots.
TEST_F(GameFrameTest, CardRowFillsInOrderAndGuardsItsLimits) {
    startScene();
    SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName("light.png");
    ASSERT_NE(frame, nullptr);
    game->showGetItemPopup(frame, 1000);
    advance(0.5);
    game->showGetItemPopup(frame, 1000);
    advance(2.6);
    EXPECT_EQ(game->cardCount, 2);
    // Slot 1 lies at x 115 and slot 0 at x 40, as the pause test expects for its single card, so
    // neighbouring slots are 75 points apart.
    EXPECT_EQ(game->cardLayer->getChildByTag(11)->getPosition(), Vec2(115, 574));
    game->setInitCardLayer();
    EXPECT_EQ(game->cardLayer->getChildByTag(10), nullptr);

    // Beyond the last slot and without a frame: logged, nothing is added, nothing breaks.
    game->cardCount = game->slotCount;
    game->showGetItemPopup(frame, 1000);
    game->showGetItemPopup(nullptr, 1000);
    advance(1.1);
    EXPECT_EQ(game->cardCount, game->slotCount);
    EXPECT_EQ(countLog("NO FREE CARD SLOT"), 1);
    EXPECT_EQ(countLog("CARD FRAME IS MISSING"), 1);
}

// The card is caught 1.3 s after its request, when it already exists under tag 10 but has not
// reached its slot. It must hold still under the box and then finish the same flight after "no".
TEST_F(GameFrameTest, PauseFreezesEverythingUntilNoAndAFlyingCardContinues) {
    startScene();
    playToFirstStage();
    SpriteFrame* frame = SpriteFrameCache::shared().getSpriteFrameByName("light.png");
    game->showGetItemPopup(frame, 1000);
    advance(1.3);
    Node* card = game->cardLayer->getChildByTag(10);
    ASSERT_NE(card, nullptr);
    game->menuStopCallback(nullptr);
    EXPECT_EQ(countLog("menuStopCallback"), 1);
    ASSERT_NE(game->getChildByTag(GameScene::kPauseBoxTag), nullptr);
    EXPECT_TRUE(Util::shared()->isGamePaused);
    // "No" and "yes" carry a drawn cross and tick for a child who cannot read them.
    int marks = 0;
    // A std::function is used because the lambda calls itself to go down the tree. The rfind call
    // with position 0 tests whether the image name starts with the prefix, so both kinds of mark
    // are counted: two buttons with two pictures each give 4.
    std::function<void(Node*)> count = [&](Node* node) {
        if (auto* sprite = dynamic_cast<Sprite*>(node))
            marks += sprite->getImageName().rfind("image/toast/mark_", 0) == 0 ? 1 : 0;
        for (Node* child : node->getChildren())
            count(child);
    };
    count(game->getChildByTag(GameScene::kPauseBoxTag));
    EXPECT_EQ(marks, 4) << "a mark on each button's normal and pressed picture";
    advance(0.4);
    const Vec2 frozen = card->getPosition();
    advance(1.0);
    EXPECT_EQ(card->getPosition(), frozen);
    // A second stop does not open a second box.
    const std::size_t children = game->getChildrenCount();
    // The game is already paused, so this call must add nothing; an unchanged number of children
    // shows that no second box was stacked on the first.
    game->menuStopCallback(nullptr);
    EXPECT_EQ(game->getChildrenCount(), children);

    backKey(); // answers the box with "no"
    EXPECT_EQ(game->getChildByTag(GameScene::kPauseBoxTag), nullptr);
    EXPECT_FALSE(game->isPaused);
    advance(1.0);
    EXPECT_EQ(card->getPosition(), Vec2(40, 574));
}

// The stop button's click starts in the frame that pauses all sound: it is heard then, not at "no".
TEST_F(GameFrameTest, TheStopButtonsClickPlaysOutUnderThePause) {
    startScene();
    playToFirstStage();
    ASSERT_FALSE(game->stopMenu->getChildren().empty());
    const Node* stop = game->stopMenu->getChildren().front();
    // The middle of the button in its own coordinates, converted to world coordinates because
    // tap() takes a point on the screen.
    const Vec2 at =
        stop->convertToWorldSpace(Vec2(stop->getContentSize().width / 2, stop->getContentSize().height / 2));
    // Drops the sounds of the opening and the stage start, so that a click found below can only
    // come from the tap that follows.
    clearTrace();
    tap(at.x, at.y);
    step();
    ASSERT_NE(game->getChildByTag(GameScene::kPauseBoxTag), nullptr);
    // Stays -1 when no click was traced, and the assertion below then ends the test before the id
    // is used to ask for a state.
    int clickId = -1;
    for (const rapidjson::Document& e : test::parsedEvents(traceLines(), "sound"))
        if (std::string(e["op"].GetString()) == "play" &&
            std::string(e["file"].GetString()) == "sound/ui_base_1.mp3")
            clickId = e["id"].GetInt();
    ASSERT_GE(clickId, 0);
    EXPECT_EQ(AudioEngine::getState(clickId), AudioState::PLAYING) << "the click is held under the pause";
    advance(2.0);
    // The engine reports ERROR for a sound that is no longer there, which here means that it ran
    // to its end. The same state after "no" shows that resuming did not bring it back.
    EXPECT_EQ(AudioEngine::getState(clickId), AudioState::ERROR) << "the click has played out";
    backKey(); // "no": the resume brings its own clicks, never the stop button's again
    EXPECT_EQ(AudioEngine::getState(clickId), AudioState::ERROR);
}

// The key does nothing 0.5 s after the start and pauses at 1.1 s. Button index 1 is the "yes" of
// the box; it is called directly here, since the back key can only answer "no".
TEST_F(GameFrameTest, BackKeyIsInertFirstThenPausesAndYesLeavesWithEmptyCaches) {
    startScene();
    advance(0.5);
    backKey();
    EXPECT_FALSE(game->isPaused);
    advance(0.6);
    backKey();
    EXPECT_TRUE(game->isPaused);
    ToastBox* box = openBox(game);
    ASSERT_NE(box, nullptr);
    advance(0.5);
    game->clickedButtonAtIndex(box, 1);
    EXPECT_TRUE(Util::shared()->isGameExiting);
    EXPECT_EQ(Util::shared()->currentGameScene, nullptr);
    // The caches were emptied before the new main scene loaded its own resources.
    EXPECT_EQ(AnimationCache::shared().getAnimation("effect_anim"), nullptr);
    EXPECT_EQ(SpriteFrameCache::shared().getSpriteFrameByName("effectStar0.png"), nullptr);
    EXPECT_EQ(TextureCache::shared().getTextureForKey("img_effect.png"), nullptr);
    // Longer than the 1 s fade, so the main scene is the running one by the time it is looked up.
    advance(1.5);
    EXPECT_NE(dynamic_cast<MainScene*>(Director::shared().getRunningScene()->getChildren().at(0)), nullptr);
    EXPECT_EQ(traceEvents("scene").back().find(
                  "\"to\":\"MainScene\",\"transition\":\"fade\",\"duration\":1") != std::string::npos,
              true);
}

// The times add up from endGame(): the tap at 1.6 s comes too early, while at 3.1 s the wait is
// over and only the position of a tap decides. Leaving has its own question here, tracked by
// isExitAsked.
TEST_F(GameFrameTest, EndingWaitsThreeSecondsIgnoresTheBottomAndAsksBeforeLeaving) {
    Settings::shared().setIntegerForKey("isDabbinHabit", 1);
    startScene();
    playToFirstStage();
    game->endGame();
    ASSERT_TRUE(game->isEnding);
    EXPECT_EQ(plays("game5_0_en/narr_ed.mp3"), 0);
    advance(1.6);
    EXPECT_EQ(plays("game5_0_en/narr_ed.mp3"), 1);
    tap(512, 307);
    EXPECT_TRUE(game->isEnding);
    advance(1.5);
    tap(512, 50); // the bottom 100 points never restart
    EXPECT_TRUE(game->isEnding);

    backKey();
    EXPECT_TRUE(game->isExitAsked);
    EXPECT_NE(openBox(game), nullptr);
    tap(512, 400); // the box covers the screen
    EXPECT_TRUE(game->isEnding);
    backKey(); // answers "no"
    EXPECT_FALSE(game->isExitAsked);
    EXPECT_EQ(openBox(game), nullptr);

    // The same point was tapped in vain while the box was open, so the restart shows that "no"
    // gave the touches back. The ending layer is checked only 0.1 s later, as its removal is not
    // expected within the tap itself.
    tap(512, 400);
    EXPECT_FALSE(game->isEnding);
    EXPECT_TRUE(game->isBusy);
    EXPECT_TRUE(game->backKeyBlocked);
    EXPECT_EQ(game->opImage, "op_2.jpg");
    advance(0.1);
    EXPECT_EQ(game->getChildByTag(GameScene::kEndingLayerTag), nullptr);
}

// What the pause box paused stays paused until it is answered: neither a return to the foreground nor a timer
// of the game that fires while the box pops in starts or resumes a sound under the frozen game. "no" resumes
// what was paused and then starts what waited.
class PauseSoundTest : public GameFixture {
public:
    // What happens to the app while the box is open. In BACKGROUND the box is answered before the
    // app returns, so the resumes have to wait for the foreground instead of following "no".
    enum class Under { NOTHING, BACKGROUND_AND_FOREGROUND, BACKGROUND };
    struct Case {
        const char* name;
        // A pointer to the member function that plays the game up to the moment to be paused; the
        // test calls it on itself after startScene().
        void (PauseSoundTest::*toMoment)();
        Under under;
        // Starts and resumes after "no" (and after the final foreground, when the app stayed in the
        // background).
        std::vector<std::string> afterNo;
        // Compared only for Under::BACKGROUND; the other cases leave it empty.
        std::vector<std::string> afterForeground;
        // Found by GoogleTest through the argument type, so a failing case is printed by its name
        // and not as raw bytes.
        friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
    };

    // Into the first stage with its music playing.
    void inStage() {
        playToFirstStage();
        advance(0.5);
    }
    // The opening's curtain 0.9 s into its 1 s fade.
    void inCurtain() {
        // The same opening steps as playToFirstStage(), but it stops 0.1 s before the fade ends,
        // so the end of the curtain falls into the time when the box is open.
        advance(1.05);
        tap(512, 307);
        advance(0.9);
    }
    // Just before the opening narration, 2 s into the opening.
    void beforeOpeningNarration() { advance(1.9); }
    // Just before the second scene's narration, 2 s after the slide began.
    void beforeStageNarration() {
        // Repeats the taps of wake() but leaves out its final 2.05 s, which would run past the
        // narration. Waiting 1.85 s after the slide began leaves the narration timer about 0.15 s
        // to go.
        playToFirstStage();
        for (int i = 0; i < 3; ++i) {
            advance(0.15);
            tap(introPoint().x, introPoint().y);
            waitWhileCharacterBusy();
        }
        step();
        // Makes sure the third tap really started the slide; otherwise the wait below would be
        // measured from the wrong moment.
        ASSERT_EQ(stage()->step, BrushTeethLayer::Step::Brush);
        advance(1.85);
    }
    // Just before the second stage starts (and plays its first narration), 3 s after the first one ended.
    void beforeNextStage() {
        playToFirstStage();
        wake();
        brushToFull();
        rinse();
        // Steps frame by frame, for at most 300 frames or 5 s, to catch the frame in which the
        // stage ends. The 2.85 s below count from there and stop 0.15 s short of the next stage.
        for (int i = 0; i < 300 && countLog("endFormat") == 0; ++i)
            step();
        ASSERT_EQ(countLog("endFormat"), 1);
        advance(2.85);
    }

    // Sound starts and resumes of the trace, without their times.
    std::vector<std::string> startsAndResumes() const {
        // The times are dropped because the cases compare what happened and in which order, not
        // when.
        std::vector<std::string> found;
        for (const auto& [t, what] : test::soundStartsAndResumes(traceLines()))
            found.push_back(what);
        return found;
    }
};

// Adds the parameter to the fixture in a separate class, so Case and the helpers in PauseSoundTest
// are complete before they are used as the parameter type.
class PauseSoundCases : public PauseSoundTest, public ::testing::WithParamInterface<PauseSoundTest::Case> {};

// The order matters, because the lists are compared element by element.
const std::vector<std::string> kResumed = {"effects resumeAll", "music resume", "sound resumeAll"};

// Builds the full list expected after "no": the three resumes, then the sounds that were held
// back, then one more resumeAll. For the curtain case this gives five entries with "music play
// sound/play0.mp3" in fourth place; an empty argument gives four.
std::vector<std::string> resumedThen(std::vector<std::string> starts) {
    std::vector<std::string> all = kResumed;
    all.insert(all.end(), starts.begin(), starts.end());
    all.push_back("sound resumeAll"); // once more after the scheduler resumed
    return all;
}

// Plays to the chosen moment, pauses, and lets 1.5 s pass under the box. That is well beyond the
// 0.1 to 0.15 s left on the timers, so a timer that ignored the pause would show up in the trace.
TEST_P(PauseSoundCases, NothingStartsOrResumesUnderTheBoxUntilNo) {
    const Case& c = GetParam();
    startScene();
    (this->*c.toMoment)();
    // A failed ASSERT inside a helper only returns from that helper, so the test has to stop here
    // itself when the moment was not reached.
    if (HasFatalFailure())
        return;
    backKey();
    ASSERT_TRUE(game->isPaused);
    // Cleared after the pause, so the list holds only what starts or resumes while the box is open
    // and, further down, what "no" sets off.
    clearTrace();

    GameApp app;
    advance(0.5);
    if (c.under != Under::NOTHING)
        app.applicationDidEnterBackground();
    advance(0.5);
    if (c.under == Under::BACKGROUND_AND_FOREGROUND)
        app.applicationWillEnterForeground();
    advance(0.5);
    EXPECT_EQ(startsAndResumes(), std::vector<std::string>{});

    backKey(); // "no"
    EXPECT_FALSE(game->isPaused);
    EXPECT_EQ(startsAndResumes(), c.afterNo);
    if (c.under == Under::BACKGROUND) {
        // Separates the two phases: nothing may resume at "no" in the background, and the
        // foreground must then bring the three resumes and nothing else.
        clearTrace();
        app.applicationWillEnterForeground();
        EXPECT_EQ(startsAndResumes(), c.afterForeground);
    }
}

// The lambda at the end turns each case's name into part of the test name, so the names must be
// unique and contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    GameFrameTest, PauseSoundCases,
    ::testing::Values(PauseSoundTest::Case{"BackgroundAndForeground",
                                           &PauseSoundTest::inStage,
                                           PauseSoundTest::Under::BACKGROUND_AND_FOREGROUND,
                                           resumedThen({}),
                                           {}},
                      PauseSoundTest::Case{"AnsweredInTheBackground",
                                           &PauseSoundTest::inStage,
                                           PauseSoundTest::Under::BACKGROUND,
                                           {},
                                           kResumed},
                      PauseSoundTest::Case{"CurtainEnds",
                                           &PauseSoundTest::inCurtain,
                                           PauseSoundTest::Under::NOTHING,
                                           resumedThen({"music play sound/play0.mp3"}),
                                           {}},
                      PauseSoundTest::Case{"CurtainEndsAndBackground",
                                           &PauseSoundTest::inCurtain,
                                           PauseSoundTest::Under::BACKGROUND_AND_FOREGROUND,
                                           resumedThen({"music play sound/play0.mp3"}),
                                           {}},
                      PauseSoundTest::Case{"OpeningNarrationTimer",
                                           &PauseSoundTest::beforeOpeningNarration,
                                           PauseSoundTest::Under::NOTHING,
                                           resumedThen({"sound play game5_0_en/narr_op.mp3"}),
                                           {}},
                      PauseSoundTest::Case{"StageNarrationTimer",
                                           &PauseSoundTest::beforeStageNarration,
                                           PauseSoundTest::Under::NOTHING,
                                           resumedThen({"sound play game5_0_en/narr_02.mp3"}),
                                           {}},
                      PauseSoundTest::Case{"NextStageStarts",
                                           &PauseSoundTest::beforeNextStage,
                                           PauseSoundTest::Under::NOTHING,
                                           resumedThen({"sound play game5_0_en/narr_01.mp3"}),
                                           {}}),
    [](const ::testing::TestParamInfo<PauseSoundTest::Case>& info) { return std::string(info.param.name); });

// Runs once for each language, because the caption differs in text and size. Its drawn area is
// compared with the restart item's box, since words outside that box would invite a tap that does
// nothing.
TEST_F(GameFrameTest, TheEndingCaptionIsDrawnInsideTheTappableArea) {
    for (int korean : {0, 1}) {
        SCOPED_TRACE(korean);
        Settings::shared().setIntegerForKey("is_korean", korean);
        Settings::shared().setIntegerForKey("isDabbinHabit", 1);
        Util::shared()->gameId = 0; // as the main menu sets it before every game
        startScene();
        playToFirstStage();
        game->endGame();
        advance(3.1);
        Node* ending = game->getChildByTag(GameScene::kEndingLayerTag);
        ASSERT_NE(ending, nullptr);
        Node* caption = ending->getChildByTag(2);
        ASSERT_NE(caption, nullptr);
        // The restart item is the first entry of a menu in the ending layer. Empty menus are
        // skipped, and if several had entries the last one would be taken.
        MenuItem* restart = nullptr;
        for (Node* child : ending->getChildren())
            if (auto* menu = dynamic_cast<Menu*>(child); menu && !menu->getChildren().empty())
                restart = dynamic_cast<MenuItem*>(menu->getChildren().at(0));
        ASSERT_NE(restart, nullptr);
        const Rect tappable = test::worldBox(restart);
        // The item starts at y 100, which is what keeps the bottom 100 points from restarting the
        // game.
        EXPECT_FLOAT_EQ(tappable.getMinY(), 100);
        const test::DrawnBox drawn = test::drawnBox(caption);
        ASSERT_FALSE(drawn.empty);
        EXPECT_TRUE(drawn.inside(tappable)) << "caption drawn over y " << drawn.bottom << ".." << drawn.top;
        // A tap on the words restarts.
        tap((drawn.left + drawn.right) / 2, (drawn.bottom + drawn.top) / 2);
        EXPECT_FALSE(game->isEnding);
        // Ends this language's game, so the next pass starts its scene on a fresh director.
        Director::shared().reset();
    }
}

} // namespace
