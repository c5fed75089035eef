/*
 * Passes scripted and automatic input on to the running game. Touches, keys, screenshots and life
 * cycle changes go through the frame loop, while gate answers and dumps look up the director's
 * running scene at the moment of the call.
 */
#include "main/ProgramInput.hpp"

#include "engine/base/JsonWriter.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Trace.hpp"
#include "engine/platform/FrameLoop.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/NodeDump.hpp"
#include "engine/scene/Scene.hpp"
#include "host/Host.hpp"
#include "ui/ParentalGate.hpp"

void ProgramInput::touch(engine::EventDispatcher::TouchPhase phase, float x, float y, int id) {
    loop_.queueTouch(phase, id, engine::Vec2(x, y));
}

void ProgramInput::backKey() {
    loop_.queueBackKey();
}

void ProgramInput::screenshot(const std::string& name) {
    loop_.requestScreenshot(name);
}

void ProgramInput::quit(int status) {
    loop_.requestQuit(status);
}

void ProgramInput::background() {
    loop_.queueBackground();
}

void ProgramInput::foreground() {
    loop_.queueForeground();
}

void ProgramInput::resumeCallback() {
    Host::deliverResumeCallback();
}

void ProgramInput::dump() {
    traceSceneDump();
}

// The gate must already be on screen when this runs; otherwise the answer is dropped with a log
// line and is not kept for a later gate.
void ProgramInput::answerGate(bool pass) {
    if (ParentalGate* gate = ParentalGate::findShown(engine::Director::shared().getRunningScene()))
        gate->answer(pass);
    else
        engine::log("script: gate %s: no parental gate is shown", pass ? "pass" : "close");
}

void traceSceneDump() {
    engine::Scene* scene = engine::Director::shared().getRunningScene();
    engine::TraceEvent event("dump");
    if (!scene) {
        engine::trace(event.null("tree"));
        return;
    }
    engine::JsonWriter tree;
    engine::writeNodeDump(tree, scene);
    // The tree is already JSON text, so it goes in raw; as a string it would be quoted.
    engine::trace(event.raw("tree", tree.str()));
}
