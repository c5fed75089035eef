#pragma once

#include "engine/scene/Layer.hpp"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Label;
class MenuItem;
class Ref;
} // namespace engine

// The parental gate: a task a grown-up reads and a pre-reader cannot guess ("press seven, three, five",
// the digits spelt out, on nine keys in a random order), asked before anything takes the player out of the
// game (a store page, a web page, the video channel, the forced update). The task and the order of the keys
// are drawn anew at every showing, from the engine's clock, so headless runs replay exactly. A line spoken
// to the child asks for a grown-up's help. The right digits in order pass it; a wrong digit, the close
// button or the back key close it, and nothing happens. No timer ever closes it.
//
// Settings key "parental_gate" (bool, default true): false lets every guarded call go out at once, with no
// gate and nothing else changed, for publishers who gate on the platform side.
//
// Trace: `gate` with `op` `show` (`task`: the digits to press; `keys`: the digits of the keys row by row
// from the top left), `pass` (`by`: `keys` or `script`) and `close`
// (`by`: `button`, `back`, `wrong` or `script`).
class ParentalGate : public engine::Layer {
public:
    // The class's name in the trace (a dump's `cls`, a scene change's `to`).
    const char* className() const override { return "ParentalGate"; }

    // Runs `onPassed` once a grown-up has answered a gate shown on `parent` (at the top of its children);
    // `onClosed`, when given, once the gate was closed without passing. With the gate switched off
    // `onPassed` runs at once, before this returns. Without a parent the call is refused (one log line).
    static void guard(engine::Node* parent, std::function<void()> onPassed,
                      std::function<void()> onClosed = {});
    // The setting: true unless "parental_gate" is stored as false.
    static bool isEnabled();
    // The gate on top (the last one drawn) under `root`, or null; a gate already answered is not shown.
    static ParentalGate* findShown(engine::Node* root);
    // The z-order of a gate in its parent: above every popup and box of the game.
    static constexpr int kZOrder = 1000;

    // Answers the gate as a script does: as if the right keys, or the close button, had been pressed.
    void answer(bool pass);
    // The digits to press, in order.
    const std::vector<int>& task() const { return task_; }
    // The key showing `digit` (1 to 9), or null.
    engine::MenuItem* keyFor(int digit) const;
    engine::MenuItem* closeButton() const { return close_; }

    ~ParentalGate() override;

private:
    // Only `guard` shows a gate.
    static ParentalGate* create(std::function<void()> onPassed, std::function<void()> onClosed);
    ParentalGate(std::function<void()> onPassed, std::function<void()> onClosed);

    void drawTask();
    void layOut();
    void onKey(engine::Ref* sender);
    void showProgress();
    void pass(const char* by);
    void close(const char* by);
    // Takes the gate off screen once; false when it is already going.
    bool leave();

    std::function<void()> onPassed_;
    std::function<void()> onClosed_;
    std::vector<int> task_;
    std::vector<int> keyOrder_;
    std::size_t pressed_ = 0;
    std::vector<engine::MenuItem*> keys_; // children of the gate's menu, in keyOrder_
    engine::MenuItem* close_ = nullptr;
    engine::Label* progress_ = nullptr;
    int voiceId_ = -1;
    bool leaving_ = false;
};
