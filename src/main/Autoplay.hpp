#pragma once

#include "game/BrushTeethLayer.hpp"
#include "main/InputSink.hpp"

#include "engine/base/Geometry.hpp"

#include <optional>
#include <set>
#include <string>

namespace engine {
class Node;
}
class GameHabitCharacter;

// A built-in player that plays a number of rounds through the real input path, like a child: it reads the
// running scene to see where things are, and acts only through touches and the back key. It accepts the
// consent, closes popups, starts the game, plays every stage of every round, restarts between rounds and
// finally leaves through the back key and "yes". Every phase has a time limit; running out of it logs the
// phase and ends the program with status 1, so the player never hangs.
class Autoplay {
public:
    Autoplay(int rounds, std::string screenshotDir);
    virtual ~Autoplay();
    // Called at the start of every frame with the time of that frame.
    void beforeFrame(double time, InputSink& input);
    // True once every round is played and the player has left.
    bool finished() const;

    // Seconds a phase may last before the player gives up.
    static constexpr double kPhaseLimit = 90;

private:
    enum class Phase { Front, Opening, Stage, Ending, Leaving, Done };

    void enter(Phase phase, double time);
    void front(engine::Node* scene, double time, InputSink& input);
    void opening(GameHabitCharacter* game, double time, InputSink& input);
    void stage(GameHabitCharacter* game, double time, InputSink& input);
    void ending(GameHabitCharacter* game, double time, InputSink& input);
    void leaving(engine::Node* scene, InputSink& input);

    void tap(const engine::Vec2& point, InputSink& input);
    void press(const engine::Vec2& point, InputSink& input);
    void moveTo(const engine::Vec2& point, InputSink& input);
    void lift(InputSink& input);
    // Keeps a picture of a screen once (only with a screenshot dir).
    void picture(const std::string& name, InputSink& input);
    std::string roundName() const;

    int rounds_;
    std::string screenshotDir_;
    Phase phase_ = Phase::Front;
    double phaseStart_ = 0;
    double nextAction_ = 0;
    int round_ = 1;
    // A tap's release, due in the next frame.
    bool releaseDue_ = false;
    // A finger is down (brush or cup carried).
    bool holding_ = false;
    std::optional<BrushTeethLayer::Step> heldStep_; // the step the finger went down in
    engine::Vec2 finger_;
    long frame_ = 0;
    // Main menu bookkeeping.
    double mainSeenAt_ = -1;
    double quietSince_ = -1;
    double popupSeenAt_ = -1;
    // Stage bookkeeping.
    int stageIndex_ = -1;
    std::optional<BrushTeethLayer::Step> stageStep_;
    double stepSince_ = 0;
    double endingSince_ = -1;
    bool exitAsked_ = false;
    std::set<std::string> pictures_;
};
