#pragma once

#include "game/HabitFormatDelegate.hpp"

#include "engine/base/Geometry.hpp"
#include "engine/scene/Layer.hpp"

#include <string>

namespace engine {
class Node;
class ProgressBar;
class Sprite;
} // namespace engine

class GameScene;

// The base of every habit stage: its folders, the screen size, the link back to the host and the services
// stages share (progress gauge, box proximity test, named looping animations, sound effects, hand-back).
class HabitFormat : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "HabitFormat"; }

    bool init() override;
    // Starts the stage; the host calls it once, after setting `delegate`, `gameScene` and `baseFolder`.
    virtual void startGame() = 0;

    // Stops the node's actions, resets scale and rotation, then runs the named looping animation
    // ("Jump", "Pulse", "Bounce", "Shake", "Shine"); any other name leaves the node reset and still.
    void playAniamtion(engine::Node* sprite, const std::string& name);

    // Builds a hidden, empty gauge from four sprite-frame names, its frame centred at `position`.
    // The caller adds `gaugeLayer` to its scene graph. A second call replaces the first gauge.
    void initGageInterfaceLayer(const std::string& frameName, const std::string& barName,
                                const std::string& markName, const std::string& iconName,
                                const engine::Vec2& position);
    void showGageInterfaceLayer();
    // Fills the gauge to `ratio` (0..1); a full gauge shows the shining completion mark.
    void progressGageInterfaceLayer(float ratio);
    // Slides the gauge off screen (after 2 s, over 3 s); it is not removed.
    void clearAwayGageInterfaceLayer();

    // True when `a` lies in the square of half side `offset` around `b`, edges included.
    static bool isCollidedAsPositionWithOffset(const engine::Vec2& a, const engine::Vec2& b, float offset);
    // Plays a sound effect once or looped at volume 1.0 while the sound switch is on.
    void playEffect(const std::string& path, bool loop);
    // Unloads the stage's two sheets and tells the host that the stage is finished.
    void endGame();

    HabitFormatDelegate* delegate = nullptr; // not owning
    // The scene the stage plays in (its flags say when the stage waits), set by the host with `delegate`;
    // not owning: the scene holds the stage.
    GameScene* gameScene = nullptr;
    std::string stageFolder;
    std::string baseFolder;
    engine::Size screenSize;
    int effectId = -1;
    engine::Layer* gaugeLayer = nullptr;
    engine::Sprite* gaugeFrame = nullptr;
    engine::ProgressBar* gaugeBar = nullptr;
    engine::Sprite* gaugeMark = nullptr;
    engine::Sprite* gaugeIcon = nullptr;
};
