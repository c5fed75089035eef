#pragma once

#include "game/HabitFormat.hpp"
#include "game/IdleHint.hpp"

#include "engine/base/Geometry.hpp"

#include <string>

namespace engine {
class Event;
class Layer;
class Skeleton;
class Sprite;
class Touch;
} // namespace engine

// The tooth-brushing stage, two screens wide: wake the character with three taps, brush its teeth until the
// gauge is full, rinse the foam away with the cup. Grants three cards and then reports its end.
class BrushTeethLayer : public HabitFormat {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "BrushTeethLayer"; }

    // A built stage for the stage folder (ends with "/"); null when the layer cannot be initialised.
    static BrushTeethLayer* createLayer(const std::string& stageFolder);
    bool initLayer(const std::string& stageFolder);
    // Loads the sheets and builds the fixed scenery of both scenes.
    void initEnvironment();
    // Builds the characters and puts every prop in its starting state.
    void initGame();
    // Starts the per-frame step machine and the first narration.
    void startGame() override;

    // The step machine; `dt` is not used (amounts are counted per frame).
    void update(float dt) override;
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    // A cancelled touch lets go of the brush or the cup like a lifted finger.
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    // Starts or stops pouring from where the carried cup is.
    void manageCupSpillingWater();

    // The card frame names of a character: after the wake-up, after brushing, after rinsing.
    static const char* cardName(int gameId, int index);

    // Where the stage is: before its first frame, waking the character, brushing, rinsing, and done (the
    // three cards granted, the end on its way). Each step waits for the child and moves on once.
    enum class Step { Start, Wake, Brush, Rinse, Done };
    Step step = Step::Start;

    int tapCount = 0;
    bool isCharacterBusy = false;
    bool isBrushHeld = false;
    bool isBrushDone = false;
    float foamLevel = 0;
    bool isCupHeld = false;
    bool isPouring = false;
    engine::Layer* introLayer = nullptr;
    engine::Sprite* introBackground = nullptr;
    engine::Skeleton* introCharacter = nullptr;
    engine::Layer* brushLayer = nullptr;
    engine::Sprite* brushBackground = nullptr;
    engine::Skeleton* brushCharacter = nullptr;
    engine::Sprite* foamA = nullptr;
    engine::Sprite* brush = nullptr;
    engine::Sprite* foamB = nullptr;
    engine::Sprite* cup = nullptr;
    engine::Sprite* heldCup = nullptr;
    engine::Skeleton* pourAnimation = nullptr;
    engine::Vec2 mouthPoint;

    // The hints of the steps that wait for the child: waking, the brush, the cup. Over both scenes.
    static constexpr int kIdleHintZ = 10;
    IdleHint idleHint{this, kIdleHintZ};

private:
    // Starts the hints of `forStep` (waking, brushing or rinsing) once its narration has been played.
    void armIdleHint(Step forStep);
    // True while the step cannot take a touch (the scene busy or paused, a wake-up animation playing,
    // the step's scene not yet on screen): a hint then waits.
    bool isIdleHintQuiet() const;
    // Sets `brushCharacter`'s animation on track 0, looping, from the setup pose.
    void setBrushCharacterAnimation(const char* name);
    void grantCard(int index);
    // Stops the looping effect that the stage started last.
    void stopLoopEffect();
    // Starts a looping effect and keeps its id (-1 while sound is off).
    void startLoopEffect(const std::string& file);
    void putCupBack();
    // True when the scene the current step plays in (the first until the wake-up is done, then the second)
    // lies exactly on screen: not sliding in or out, and the stage not waiting off screen for its turn.
    // Touches count only then, so nothing off screen is picked up and nothing the child sees sliding away
    // answers a tap.
    bool isStepSceneOnScreen() const;
    // Lets go of the held brush or cup as a lifted finger does; `stopSound` also stops its looping sound.
    void endGesture(bool stopSound);
    // Ends the gesture whose finger was lifted while the game was paused, once play goes on.
    void endGestureLiftedWhilePaused();

    bool liftedWhilePaused_ = false;
};
