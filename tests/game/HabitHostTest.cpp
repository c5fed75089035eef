// The habit game host: character sets over rounds, stage hand-over timings, cards per character.
#include "GameFixture.hpp"

#include "engine/assets/Settings.hpp"
#include "engine/scene/Sprite.hpp"

#include <algorithm>
#include <set>

using namespace engine;

namespace {

using HabitHostTest = GameFixture;

// Creating a scene reads the stored choice and at once writes the one for the next round. Only a
// stored 1 selects the first set and leaves 0 behind. Any other value tried here, 0 or the
// out-of-range 7, selects the second set and leaves 1.
TEST_F(HabitHostTest, StoredChoiceAlternatesTheCharacterSetsOverRounds) {
    Settings& settings = Settings::shared();
    struct Case {
        int stored;
        bool firstSet;
        int written;
    };
    const Case cases[] = {{1, true, 0}, {0, false, 1}, {7, false, 1}};
    for (const Case& c : cases) {
        settings.setIntegerForKey("isDabbinHabit", c.stored);
        GameHabitCharacter* scene = GameHabitCharacter::create();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->useFirstSet, c.firstSet) << c.stored;
        EXPECT_EQ(settings.getIntegerForKey("isDabbinHabit", -1), c.written);
        EXPECT_EQ(scene->opImage, c.firstSet ? "op_1.jpg" : "op_2.jpg");
        // Comparing as sets leaves the order of the two characters open, so the check holds
        // whichever of them plays first.
        std::set<std::string> names(scene->currentSet().begin(), scene->currentSet().end());
        const std::set<std::string> expected =
            c.firstSet ? std::set<std::string>{"dabbin", "wumpo"} : std::set<std::string>{"zimmi", "dunka"};
        EXPECT_EQ(names, expected);
    }
}

// With no stored choice the random pick is saved as itself, not as its opposite, so the second
// scene repeats it. If the first pick is true, 1 is stored; the second scene reads 1, is true
// again and stores 0; the third reads 0 and is false.
TEST_F(HabitHostTest, FirstRoundPicksAtRandomAndTheNextScenesRepeatThenAlternate) {
    Settings& settings = Settings::shared();
    settings.deleteValueForKey("isDabbinHabit");
    bool first = GameHabitCharacter::create()->useFirstSet;
    EXPECT_EQ(settings.getIntegerForKey("isDabbinHabit", -1), first ? 1 : 0);
    EXPECT_EQ(GameHabitCharacter::create()->useFirstSet, first);
    EXPECT_EQ(GameHabitCharacter::create()->useFirstSet, !first);
}

TEST_F(HabitHostTest, SetGameIdKnowsOnlyTheTableNames) {
    GameHabitCharacter::set_gameid("wumpo");
    EXPECT_EQ(Util::shared()->gameId, 6);
    GameHabitCharacter::set_gameid("dunka");
    EXPECT_EQ(Util::shared()->gameId, 2);
    // An unknown name leaves the id as it was, here the 2 that "dunka" set just before.
    GameHabitCharacter::set_gameid("nobody");
    EXPECT_EQ(Util::shared()->gameId, 2);
}

TEST_F(HabitHostTest, StageContainersAndTheHandOverFollowTheirTimings) {
    Settings::shared().setIntegerForKey("isDabbinHabit", 1);
    startScene();
    playToFirstStage();
    Layer* first = game->stageLayers[0];
    Layer* second = game->stageLayers[1];
    EXPECT_EQ(first->getPositionX(), 0);
    EXPECT_EQ(first->getLocalZOrder(), 3);
    EXPECT_EQ(second->getPositionX(), 1024);
    EXPECT_EQ(second->getLocalZOrder(), 2);
    EXPECT_EQ(game->cardLayer->getChildByTag(2)->isVisible(), true);
    EXPECT_EQ(game->cardLayer->getChildByTag(3)->isVisible(), false);

    wake();
    brushToFull();
    rinse();
    advance(2.1);
    EXPECT_EQ(game->cardCount, 3);
    // The stage reports 4 s after its last card; the hand-over is timed from that frame.
    for (int i = 0; i < 180 && countLog("endFormat") == 0; ++i)
        step();
    // Stepping frame by frame stops on the frame of the report, so the times below add up from it:
    // 0.9, 1.1, 2.9 and 3.1 s.
    ASSERT_EQ(countLog("endFormat"), 1);
    EXPECT_EQ(game->stageIndex, 1);
    EXPECT_FALSE(game->isBusy);
    BrushTeethLayer* next = stage();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->step, BrushTeethLayer::Step::Start);
    // The host hands the stage its scene, as it does its delegate.
    EXPECT_EQ(next->gameScene, game);
    EXPECT_EQ(next->delegate, game);

    // The slide-in and the clearing of the cards fall between 0.9 and 1.1 s after the report; the
    // new stage leaves Start between 2.9 and 3.1 s.
    advance(0.9);
    EXPECT_EQ(second->getPositionX(), 1024);
    EXPECT_EQ(game->cardCount, 3);
    advance(0.2);
    EXPECT_EQ(second->getPositionX(), 0);
    EXPECT_EQ(game->cardCount, 0);
    EXPECT_EQ(game->cardLayer->getChildByTag(10), nullptr);
    // The old stage is still fading here; by the last check it has left the scene, and there its
    // pointer serves only as an address to search for.
    EXPECT_LT(first->getOpacity(), 255);
    advance(1.8);
    EXPECT_EQ(next->step, BrushTeethLayer::Step::Start);
    advance(0.2);
    EXPECT_EQ(next->step, BrushTeethLayer::Step::Wake);
    EXPECT_EQ(game->getChildren().end(),
              std::find(game->getChildren().begin(), game->getChildren().end(), static_cast<Node*>(first)));
}

TEST_F(HabitHostTest, CardsDependOnTheCharacterAndTheLastStageLeadsToTheEnding) {
    // The second set holds dunka, whose cards differ from everyone else's.
    Settings::shared().setIntegerForKey("isDabbinHabit", 0);
    startScene();
    playToFirstStage();
    std::set<int> played;
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        // Read before the stage is played, because the hand-over moves on to the next character.
        const int id = Util::shared()->gameId;
        played.insert(id);
        wake();
        brushToFull();
        rinse();
        advance(2.1);
        std::vector<std::string> cards;
        for (int k = 0; k < 3; ++k) {
            auto* card = dynamic_cast<Sprite*>(game->cardLayer->getChildByTag(10 + k));
            ASSERT_NE(card, nullptr);
            // The three cards stand in a row at x 40, 115 and 190, all at y 574.
            EXPECT_EQ(card->getPosition(), Vec2(40 + 75.0f * k, 614 - 40));
            EXPECT_NEAR(card->getScale(), 0.15f, 1e-4);
            cards.push_back(card->getImageName());
        }
        const std::vector<std::string> expected =
            id == 2 ? std::vector<std::string>{"04.png", "05.png", "03.png"}
                    : std::vector<std::string>{"01.png", "02.png", "03.png"};
        EXPECT_EQ(cards, expected);
        advance(2.0);
        // Only the first stage has a successor: the extra 3.1 s carry it past Start, so that the
        // next wake() finds it waiting for taps.
        if (index == 0)
            advance(3.1);
    }
    // Both characters were played, in either order, so both card lists were checked.
    EXPECT_EQ(played, (std::set<int>{1, 2}));
    EXPECT_EQ(countLog("endFormat"), 2);
    EXPECT_TRUE(game->isEnding);
    EXPECT_EQ(game->cardCount, 0);
    EXPECT_NE(game->getChildByTag(GameScene::kEndingLayerTag), nullptr);
    EXPECT_EQ(game->stageLayers[1], nullptr);
    // The next round is prepared with the other set.
    EXPECT_TRUE(game->useFirstSet);
    EXPECT_EQ(game->opImage, "op_1.jpg");
}

} // namespace
