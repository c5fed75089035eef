#pragma once

#include "app/StringTable.hpp"
#include "game/IdleHint.hpp"
#include "ui/ToastBoxDelegate.hpp"

#include "engine/base/Geometry.hpp"
#include "engine/scene/EventDispatcher.hpp"
#include "engine/scene/Layer.hpp"

#include <string>

namespace engine {
class Menu;
class Node;
class Ref;
class Sprite;
class SpriteFrame;
} // namespace engine

// The frame of the game scene: shared resources and texts, the scene-wide flags, the narrated opening, the
// reward popup with the card row, the ending with restart, and pause and exit behind the stop button and the
// back key. The habit game host derives from it. One class over four units, by concern: GameScene.cpp (the
// frame, the opening, the services), GameScenePause.cpp, GameSceneCards.cpp and GameSceneEnding.cpp.
class GameScene : public engine::Layer, public ToastBoxDelegate {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "GameScene"; }

    // The tag of the pause box and of the ending layer.
    static constexpr int kPauseBoxTag = 9180;
    static constexpr int kEndingLayerTag = 100;

    // --- frame (GameScene.cpp) ---
    ~GameScene() override;
    bool init() override;
    // Places face `faceId` ("face0_<id>.png") under `picture`: scaled to `width` (negative mirrors), rotated
    // by `angle`; ids below 5 are moved by the signed distance stored in the file's trailing byte.
    static engine::Sprite* placeFace(engine::Node* picture, const engine::Vec2& position, int width,
                                     int angle, int faceId);
    // The signed distance in the last byte of a face file; 0 (and a log line) when the file has none.
    static int faceOffsetOf(const std::string& faceFile);

    // --- opening (GameScene.cpp) ---
    // Builds and starts the opening; `node`'s parent is removed first when `node` is given.
    void initOpeningScene(engine::Node* node);
    // Plays the opening narration while the opening is still on screen.
    void startNarration();
    void menuEnableCallback(engine::Node* item);
    // The child tapped the opening picture.
    void menuStartCallback(engine::Ref* sender);
    // Leaves the opening (the curtain lies in the opening layer) and lets play begin.
    void startGame(engine::Node* curtain);

    // --- services for the stages (GameScene.cpp) ---
    // Stops every effect, the background music and everything in the audio engine, and drops the game's
    // sound starts that wait for the pause box.
    void stopEffect();
    static void removeSprite(engine::Node* node);
    // The star burst at a point of the scene.
    void showEffect(const engine::Vec2& point);
    // The touch lock: true at most once per 0.1 s.
    bool touchStart();
    void setTouchStart();
    // Fades `node` and every descendant to 0 (fadeOut) or 255 over `seconds`.
    void fadeAll(engine::Node* node, bool fadeOut, float seconds);
    // Gives the view its full frame height again (the host's "view_height_big").
    void restoreFullView();
    // An effect of the game itself (narration, stage sound), at volume 1.0 while the sound switch is on.
    // While the sound is held (the pause box, the app in the background) it waits and starts once the
    // sound is let go, so nothing starts under a frozen game.
    static void playGameEffect(const std::string& file, bool loop = false);

    // --- pause and exit (GameScenePause.cpp) ---
    // The back key (registered by init on this scene's keyboard listener).
    virtual void onKeyReleased(engine::KeyCode key, engine::Event* event);
    void clickedButtonAtIndex(ToastBox* box, int index) override;
    void menuStopCallback(engine::Ref* sender);
    void menuResumeCallback(engine::Ref* sender);
    void menuConfirmExitCallback(engine::Ref* sender);
    void exitGame();

    // --- reward popup and card row (GameSceneCards.cpp) ---
    void showGetItemPopup(engine::SpriteFrame* frame, int number);
    void setItemAnimation(engine::Node* card, int number);
    void resumeBackgroundMusic();
    void setInitCardLayer();
    void setVisibleCardLayer(bool visible, int count);

    // --- ending and restart (GameSceneEnding.cpp) ---
    void initEndingScene();
    void endingNarration();
    void menuRestartEnableCallback(engine::Node* item);
    void menuReStartCallback(engine::Ref* sender);

    // --- frame: texts, layout and flags (GameScene.cpp) ---
    StringTable gameStrings;
    engine::Size visibleSize;
    std::string baseFolder;
    std::string opImage, edImage;
    std::string opText, edText;
    engine::Vec2 opPos;
    engine::Vec2 opSubPos;
    engine::Vec2 edPos;
    int opFaceWidth = 0, opSubFaceWidth = 0, edFaceWidth = 0;
    int opFaceAngle = 0, opSubFaceAngle = 0, edFaceAngle = 0;
    int opFaceId = 0, opSubFaceId = 0, edFaceId = 0;
    bool backKeyBlocked = false;
    bool touchLocked = false;
    bool gameStarted = false;
    bool isBusy = false;
    bool isEnding = false;

    // --- pause and exit (GameScenePause.cpp) ---
    engine::Menu* stopMenu = nullptr;
    bool isPaused = false;
    bool isExitAsked = false;

    // --- card row (GameSceneCards.cpp) ---
    engine::Layer* cardLayer = nullptr;
    int cardCount = 0;
    int cardSizeClass = 0;
    int slotCount = 0;

    // --- idle hints of the opening and the ending (GameScene.cpp, GameSceneEnding.cpp) ---
    // The hints' z-order in the scene: over the opening and the ending, under the boxes and popups.
    static constexpr int kIdleHintZ = 99;
    IdleHint idleHint{this, kIdleHintZ};

protected:
    // --- frame (GameScene.cpp) ---
    // The game strings table of the current language ("is_korean" 1: Korean).
    static StringTable loadGameStrings();
    // Reads the scene layout file of `baseFolder`.
    void readLayout();
    // The layout file's bytes already in memory (what readLayout reads from the stage's folder).
    void readLayoutFrom(const char* data, std::size_t size);
    // Plays an effect once at volume 1.0 while the sound switch is on (button sounds: also under the box).
    static void playSoundEffect(const std::string& file);
    std::string text(const StringTable& table, const std::string& key) const;

private:
    // --- pause and exit ---
    // The pause box holds the sound (from its opening until it is answered).
    bool soundHeld_ = false;
};
