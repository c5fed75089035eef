#pragma once

#include "engine/platform/Application.hpp"

// The application object: sets up the surface and the view, settles the language on first launch and runs
// the splash; pauses and resumes the engine and all sound when the app leaves and regains the foreground.
class GameApp : public engine::Application {
public:
    GameApp();
    ~GameApp() override;

    void initSurfaceAttributes() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
