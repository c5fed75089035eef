#pragma once

namespace engine {

// Bits of the drawing surface asked for before the view exists.
struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8, multisamplingCount = 0;
};

// The application object: the frame loop calls its hooks.
class Application {
public:
    Application();
    virtual ~Application();
    static Application* getInstance();

    virtual void initSurfaceAttributes() {}
    // Builds the view and runs the first scene; false ends the program.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    static void setSurfaceAttributes(const SurfaceAttributes& attributes);
    static const SurfaceAttributes& getSurfaceAttributes();
};

// Ends the program with `status` at the end of the current frame; traced as `exit`. The one way the game
// ends its own process. Tests may replace what happens (the default ends the frame loop).
void exitProcess(int status);
void setExitHandler(void (*handler)(int status));

// The status asked for by the first exitProcess call, or -1 when none (the default handler records it here
// for the frame loop). clearExitRequest forgets it (a new run, or between tests).
int requestedExitStatus();
void clearExitRequest();

} // namespace engine
