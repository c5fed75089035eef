#pragma once

#include "game/GameScene.hpp"
#include "game/HabitFormatDelegate.hpp"

#include "engine/scene/Scene.hpp"

#include <string>
#include <vector>

class HabitFormat;

// The habit game scene: chooses the character pair and the pictures of the round, plays the opening, runs
// the stages one after another with their hand-over, and shows the ending. The pair alternates from round
// to round ("isDabbinHabit").
class GameHabitCharacter : public GameScene, public HabitFormatDelegate {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "GameHabitCharacter"; }

    static constexpr int kMaxStages = 5;

    // An engine scene holding a new GameHabitCharacter.
    static engine::Scene* createScene();
    static GameHabitCharacter* create();
    bool init() override;

    void endFormat(HabitFormat* stage) override;
    void cardFormat(engine::SpriteFrame* frame, int cardNumber) override;

    // The periodic check (every 0.1 s): starts play once the opening is left.
    void gameSchedule(float dt);
    // Stores the gameId of a character name; an unknown name changes nothing.
    static void set_gameid(const std::string& name);
    void initGame();
    void makeBg();
    void startInGame();
    void endGame();

    // The character names of the current round, in playing order.
    const std::vector<std::string>& currentSet() const {
        return useFirstSet ? firstCharacterSet : secondCharacterSet;
    }

    int stageIndex = 0;
    int stageCards[kMaxStages] = {};
    engine::Layer* stageLayers[kMaxStages] = {};
    std::vector<std::string> firstCharacterSet;
    std::vector<std::string> secondCharacterSet;
    bool useFirstSet = false;

private:
    int stageCount() const;
    void setRoundImages();
};
