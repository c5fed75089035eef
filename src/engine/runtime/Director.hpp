#pragma once

#include "engine/base/Geometry.hpp"
#include "engine/base/Ref.hpp"
#include "engine/scene/NodeServices.hpp"

#include <memory>

#include <string>
#include <unordered_set>
#include <vector>

namespace engine {

class Node;
class Renderer;
class Scene;
class Texture;

// Runs the scene graph: the running scene, scene replacement (at once, or through a fade via a colour),
// the pause of the loop, drawing on or off, the frame interval and the view. The nodes' managers and the
// view live in NodeServices, below the scene graph; the Director steps and resets them.
class Director {
public:
    static Director& shared();

    // Takes the view over; a null view is refused with a log line.
    void setView(std::unique_ptr<View> view);
    View* getView() const { return NodeServices::shared().getView(); }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // The window size in points (= the design size with exact fit).
    Size getWinSize() const;

    // The first scene. Traced as `scene` (`to`: class name of the scene's content layer).
    void runWithScene(Scene* scene);
    // Replaces the running scene at the start of the next frame; `scene` may be a TransitionFade.
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return runningScene_.get(); }

    // Pause / resume the loop: no updates, actions or timers while paused; drawing and input go on.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    // Drawing off / on (the app in the background).
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return animationInterval_; }

    Scheduler& getScheduler() { return NodeServices::shared().getScheduler(); }
    ActionManager& getActionManager() { return NodeServices::shared().getActionManager(); }
    EventDispatcher& getEventDispatcher() { return NodeServices::shared().getEventDispatcher(); }

    // Seconds of engine time since launch (virtual when headless).
    double getTotalTime() const { return totalTime_; }
    unsigned long getFrameCount() const { return frames_; }

    // One frame: scene switch, scheduler (unless paused), then the autorelease pool is drained.
    void tick(float dt);
    // Draws the running scene (and a transition) on the renderer.
    void drawScene(Renderer& renderer);

    // Ends the running scene and drops every scene (the program's end, and tests between cases).
    void reset();

    // The class name of a scene's content layer, as traced: the first child that is one of the game's own
    // classes, else the engine kind.
    static std::string contentClassName(Node* scene);

    // Called by a transition when it is done: `scene` (already entered) becomes the running scene in its
    // place.
    void transitionFinished(Scene* transition, Scene* scene);

    // --- pictures of the live scenes ---
    // Tells the picture residency (PictureResidency, which decides what is decoded, uploaded and dropped)
    // which pictures the scenes that are or will soon be drawn hold (the running scene, the one a fade brings
    // in, the one waiting to replace them), shown or hidden, and notes what else a scene not shown yet would
    // make in its first frame (see prepareAhead). The frame loop calls it before every frame it draws.
    void decodeAhead();
    // Does one piece of the work that a scene not shown yet (the one a fade brings in, or the one that
    // replaces the running scene at the next frame) would otherwise do in its first frame: one label's
    // picture of its text, or one upload of the next scene's pictures (waiting for its decoding), if it
    // fits in `secondsLeft` of the main thread's time. False when nothing (that fits) is left. After
    // decodeAhead, in the same frame, with the frame's renderer.
    bool prepareAhead(Renderer& renderer, double secondsLeft = 1e9);
    // The pictures the live scenes hold (as decodeAhead walks them).
    std::unordered_set<const Texture*> texturesInUse() const;
    // Called when a scene has left (replaced at once, or faded out): at the end of the frame's tick, once
    // the frame's pool is drained, the picture residency hears of it with what the live scenes still hold
    // (PictureResidency::sceneLeft). Scenes share what both hold.
    void sceneLeft();
    // How many times that happened (the frame loop lets go of the sounds nothing plays each time).
    unsigned long scenesLeft() const { return scenesLeft_; }

private:
    Director();
    void setNextScene();

    void releaseUnusedPictures();
    void collectLiveTextures(std::vector<Texture*>& out) const;

    RefPtr<Scene> runningScene_;
    RefPtr<Scene> nextScene_;
    bool paused_ = false;
    bool animating_ = true;
    double animationInterval_ = 1.0 / 60;
    double totalTime_ = 0;
    unsigned long frames_ = 0;
    bool sceneLeft_ = false;
    unsigned long scenesLeft_ = 0;
    std::vector<Texture*> liveTextures_; // reused by every walk
    // What decodeAhead found for prepareAhead (valid until the next tick).
    std::vector<Texture*> nextSceneTextures_;
    std::vector<Node*> incomingNodes_;
};

} // namespace engine
