/*
 * Puts a short reading task between a request and the action it would trigger. The task and a
 * shuffled keypad are drawn first, then laid out, and presses are compared with the task one digit
 * at a time. Every way out ends in either pass or close, which share one leaving flag, so at most
 * one of the two callbacks runs, and only once. The callback is taken out of the gate before it
 * leaves and runs last. Scripted answers and the back key use these same two exits.
 */
#include "ui/ParentalGate.hpp"

#include "app/Util.hpp"
#include "engine/action/Easing.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/audio/AudioEngine.hpp"
#include "engine/base/Log.hpp"
#include "engine/base/Trace.hpp"
#include "engine/runtime/Clock.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/scene/EventDispatcher.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/Sprite.hpp"
#include "ui/PopupFrame.hpp"
#include "ui/ScaleMenuItem.hpp"
#include "ui/UiSound.hpp"

#include <cmath>
#include <random>

namespace {

constexpr const char* kFolder = "common/img/popup/gate/";
constexpr engine::Color4B kTextColor{72, 42, 20, 255};
// Must not exceed 9: drawTask takes digits from a pool of nine without putting them back, and an
// empty pool would mean a modulo by zero.
constexpr int kTaskLength = 3;
constexpr float kKeyStep = 98; // distance between the centres of neighbouring keys
constexpr int kCloseTag = 100;

// The digits as words: a child who knows the numerals on the keys still cannot read the task.
const char* const kEnglishDigits[] = {"",     "one", "two",   "three", "four",
                                      "five", "six", "seven", "eight", "nine"};
const char* const kKoreanDigits[] = {"", "일", "이", "삼", "사", "오", "육", "칠", "팔", "구"};

bool korean() {
    return Util::shared()->getLanguage() == "korean";
}

std::string picture(const char* name) {
    return std::string(kFolder) + name;
}

// Digits run from 1 to 9 and index the word tables directly. A task of 7, 2, 5 gives "To continue,
// press seven, two, five."
std::string taskText(const std::vector<int>& task, bool inKorean) {
    std::string words;
    for (std::size_t i = 0; i < task.size(); ++i) {
        if (i > 0)
            words += ", ";
        words += inKorean ? kKoreanDigits[task[i]] : kEnglishDigits[task[i]];
    }
    return inKorean ? "계속하려면 " + words + " 순서로 누르세요." : "To continue, press " + words + ".";
}

engine::Label* addLabel(engine::Node* parent, const std::string& text, float size, engine::Vec2 at) {
    engine::Label* label =
        engine::Label::createWithTTF(text, kPopupFont, size, engine::Size(), engine::TextHAlignment::CENTER);
    if (!label)
        return nullptr;
    label->setTextColor(kTextColor);
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    label->setPosition(at);
    parent->addChild(label, 3);
    return label;
}

} // namespace

// The gate is on unless the setting has been stored as false.
bool ParentalGate::isEnabled() {
    return engine::Settings::shared().getBoolForKey("parental_gate", true);
}

// With the gate switched off, `onPassed` runs at once, inside this call, and `onClosed` is
// dropped. With it on, the call returns while the gate is still open and a callback follows later.
// Without a parent neither callback runs, so a caller must not count on getting an answer.
void ParentalGate::guard(engine::Node* parent, std::function<void()> onPassed,
                         std::function<void()> onClosed) {
    if (!isEnabled()) {
        if (onPassed)
            onPassed();
        return;
    }
    if (!parent) {
        engine::log("ParentalGate: no parent to show the gate on; the call is not made");
        return;
    }
    parent->addChild(create(std::move(onPassed), std::move(onClosed)), kZOrder);
}

ParentalGate* ParentalGate::create(std::function<void()> onPassed, std::function<void()> onClosed) {
    return engine::makeAutoreleased(new ParentalGate(std::move(onPassed), std::move(onClosed)),
                                    [](ParentalGate&) {});
}

// Searches the descendants of `root`, not `root` itself, depth first. A later match replaces an
// earlier one, so of several open gates the last in child order is returned. A gate that is
// already leaving is skipped, as it no longer takes answers.
ParentalGate* ParentalGate::findShown(engine::Node* root) {
    if (!root)
        return nullptr;
    ParentalGate* found = nullptr;
    for (engine::Node* child : root->getChildren()) {
        // Only the game's own classes name themselves; engine nodes are not cast.
        if (*child->className() != '\0')
            if (auto* gate = dynamic_cast<ParentalGate*>(child); gate && !gate->leaving_)
                found = gate;
        if (ParentalGate* above = findShown(child))
            found = above;
    }
    return found;
}

ParentalGate::ParentalGate(std::function<void()> onPassed, std::function<void()> onClosed)
    : onPassed_(std::move(onPassed)), onClosed_(std::move(onClosed)) {
    engine::Layer::init();
    // The task and key order must be drawn before layOut, which turns them into the text, the
    // progress line and the keys.
    drawTask();
    layOut();

    auto* keys = engine::EventListenerKeyboard::create();
    auto backKey = [this](engine::KeyCode code, engine::Event* event, bool released) {
        if (code != engine::KeyCode::BACK && code != engine::KeyCode::ESCAPE)
            return;
        // The back key belongs to the gate while it is up: nothing below hears it.
        event->stopPropagation();
        // Both halves of the keystroke are swallowed, but only the release closes the gate, so it
        // is still in place to catch the release that follows a press.
        if (released)
            close("back");
    };
    keys->onKeyPressed = [backKey](engine::KeyCode code, engine::Event* event) {
        backKey(code, event, false);
    };
    keys->onKeyReleased = [backKey](engine::KeyCode code, engine::Event* event) {
        backKey(code, event, true);
    };
    engine::Director::shared().getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, this);

    // Joins the digits without separators, {7, 2, 5} giving "725"; this stays readable because
    // each digit is a single character.
    auto digits = [](const std::vector<int>& list) {
        std::string text;
        for (int digit : list)
            text += static_cast<char>('0' + digit);
        return text;
    };
    engine::trace(engine::TraceEvent("gate")
                      .str("op", "show")
                      .str("task", digits(task_))
                      .str("keys", digits(keyOrder_)));
    // The spoken request depends on the sound setting. Its id is kept so that leave can cut it
    // short.
    if (Util::shared()->isBackSound)
        voiceId_ = engine::AudioEngine::play2d(korean() ? "sound/gate_ask.mp3" : "sound/gate_ask_en.mp3");
}

ParentalGate::~ParentalGate() = default;

void ParentalGate::drawTask() {
    // Seeded from the engine's clock (virtual when headless, so a run replays; the wall clock in a window).
    const auto millis = static_cast<unsigned long long>(std::llround(engine::currentTimeSeconds() * 1000));
    // The millisecond count is split into its low and high 32 bits, since a seed sequence uses
    // 32-bit values.
    std::seed_seq seed{static_cast<unsigned>(millis), static_cast<unsigned>(millis >> 32)};
    std::mt19937 random(seed);
    // Plain modulo draws: unlike the standard distributions they give the same numbers on every library.
    std::vector<int> pool{1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < kTaskLength; ++i) {
        // A drawn digit leaves the pool, so the task never repeats one. If the first random number
        // is 20, 20 % 9 = 2 picks the digit 3, and the next draw is taken modulo 8.
        const std::size_t at = random() % pool.size();
        task_.push_back(pool[at]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    keyOrder_ = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A Fisher-Yates shuffle from the last place down: each place swaps with one at or below it.
    // The `i + 1` lets a digit stay where it is.
    for (std::size_t i = keyOrder_.size() - 1; i > 0; --i)
        std::swap(keyOrder_[i], keyOrder_[random() % (i + 1)]);
}

void ParentalGate::layOut() {
    engine::Node* backdrop = addModalBackdrop(this);
    const engine::Size win = engine::Director::shared().getWinSize();
    engine::Sprite* board = engine::Sprite::create(picture("panel.png"));
    if (!board)
        return; // logged by the sprite; the backdrop still takes every touch, and the back key closes
    board->setPosition(engine::Vec2(win.width / 2, win.height / 2));
    board->setTag(1);
    backdrop->addChild(board, 1);
    const engine::Size size = board->getContentSize();
    const bool inKorean = korean();

    addLabel(board, inKorean ? "어른에게 부탁하세요" : "Ask a grown-up", 32,
             engine::Vec2(size.width / 2, size.height - 58));
    if (engine::Label* task =
            addLabel(board, taskText(task_, inKorean), 24, engine::Vec2(size.width / 2, size.height - 102))) {
        // A task too wide for the panel is shrunk to leave 40 units free on each side: a 700 wide
        // text on a 600 wide panel is scaled by 520 / 700, about 0.74.
        const float width = task->getContentSize().width;
        if (width > size.width - 80)
            task->setScale((size.width - 80) / width);
    }
    if (engine::Sprite* grownUp = engine::Sprite::create(picture("grownup.png"))) {
        grownUp->setPosition(engine::Vec2(112, 190));
        board->addChild(grownUp, 2);
    }
    // What has been pressed so far: "_ _ _", then "7 _ _" and so on.
    progress_ = addLabel(board, "", 34, engine::Vec2(size.width - 112, 190));
    // Fills the label created empty just above, so the blanks are there before the first press.
    showProgress();

    engine::Menu* menu = addButtonMenu(board, 4);
    const engine::Vec2 centre(size.width / 2, 192);
    for (std::size_t i = 0; i < keyOrder_.size(); ++i) {
        const int digit = keyOrder_[i];
        auto* key = ScaleMenuItem::create(picture("key.png"), [this](engine::Ref* sender) { onKey(sender); });
        const std::size_t rowIndex = i / 3; // rows from the top
        // Column and row become offsets of -1, 0 or 1 from the middle key. For i = 0 they are -1
        // and 1, the top left key at (-98, 98) from the centre; for i = 5 they are 1 and 0, the
        // right key of the middle row.
        const float column = static_cast<float>(i % 3) - 1;
        const float row = 1 - static_cast<float>(rowIndex);
        key->setPosition(centre + engine::Vec2(column * kKeyStep, row * kKeyStep));
        // The tag is the digit itself, not the key's place; onKey and keyFor both rely on it.
        key->setTag(digit);
        const engine::Size keySize = key->getContentSize();
        // The digit is added to the normal and the selected image alike, so that it does not
        // vanish while the key is held down.
        for (engine::Node* image : {key->getNormalImage(), key->getSelectedImage()}) {
            if (!image)
                continue;
            if (engine::Label* label =
                    engine::Label::createWithTTF(std::string(1, static_cast<char>('0' + digit)), kPopupFont,
                                                 40, engine::Size(), engine::TextHAlignment::CENTER)) {
                label->setTextColor(engine::Color4B::WHITE);
                label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
                label->setPosition(engine::Vec2(keySize.width / 2, keySize.height / 2 + 3));
                image->addChild(label);
            }
        }
        menu->addChild(key);
        keys_.push_back(key);
    }
    close_ = ScaleMenuItem::create("common/img/popup/adpopup/button_close.png",
                                   [this](engine::Ref* sender) { onKey(sender); });
    close_->setPosition(engine::Vec2(size.width - 40, size.height - 44));
    close_->setTag(kCloseTag);
    menu->addChild(close_);

    // Starts at 70 % and grows to full size in 0.2 seconds; the back easing overshoots slightly
    // before it settles.
    board->setScale(0.7f);
    board->runAction(engine::EaseBackOut::create(engine::ScaleTo::create(0.2f, 1.0f)));
}

// Finds a key by its digit, since the shuffle makes its place unpredictable. Null for a digit
// outside 1 to 9, or when the panel picture was missing and no keys were built.
engine::MenuItem* ParentalGate::keyFor(int digit) const {
    for (engine::MenuItem* key : keys_)
        if (key->getTag() == digit)
            return key;
    return nullptr;
}

void ParentalGate::onKey(engine::Ref* sender) {
    engine::Node* key = acceptPress(this, sender);
    // A gate on its way out may still receive a press, which must not count.
    if (!key || leaving_)
        return;
    if (key->getTag() == kCloseTag) {
        close("button");
        return;
    }
    // The first wrong digit closes the gate; there is no second try on the same task. With task 7,
    // 2, 5, pressing 7 shows "7 _ _", and a 5 after that is compared with 2 and closes it. The
    // size check comes first so that `task_` is not read past its end.
    if (pressed_ >= task_.size() || key->getTag() != task_[pressed_]) {
        close("wrong");
        return;
    }
    ++pressed_;
    showProgress();
    if (pressed_ == task_.size())
        pass("keys");
}

// Shows the digits pressed so far and a blank for each one to come. Does nothing if the label
// could not be created.
void ParentalGate::showProgress() {
    if (!progress_)
        return;
    std::string shown;
    for (std::size_t i = 0; i < task_.size(); ++i) {
        if (i > 0)
            shown += ' ';
        shown += i < pressed_ ? static_cast<char>('0' + task_[i]) : '_';
    }
    progress_->setString(shown);
}

// Settles the gate without key presses, through the same exits as a player's answer; the trace
// names "script" as the cause.
void ParentalGate::answer(bool passes) {
    if (passes)
        pass("script");
    else
        close("script");
}

// Returns true only for the call that actually starts the exit. The flag is set before anything
// else, so a nested call ends here.
bool ParentalGate::leave() {
    if (leaving_)
        return false;
    leaving_ = true;
    // This usually runs inside the callback of one of the gate's own buttons, so the gate must
    // outlive its removal until the frame ends.
    engine::keepUntilFrameEnd(this);
    // The voice may have finished by itself by now, so it is stopped only while it is still
    // playing.
    if (voiceId_ >= 0 && engine::AudioEngine::getState(voiceId_) == engine::AudioState::PLAYING)
        engine::AudioEngine::stop(voiceId_);
    closePopup(this);
    return true;
}

void ParentalGate::pass(const char* by) {
    if (leaving_)
        return;
    engine::trace(engine::TraceEvent("gate").str("op", "pass").str("by", by));
    // Moved into a local first, so the callback no longer depends on the gate's lifetime. It runs
    // after leave, so whatever it opens meets a gate already marked as leaving, which findShown
    // passes over.
    auto passed = std::move(onPassed_);
    leave();
    if (passed)
        passed();
}

// The counterpart of pass for the close button, the back key, a wrong digit and a scripted
// refusal. `by` only labels the trace; `onClosed_` is not told which it was.
void ParentalGate::close(const char* by) {
    if (leaving_)
        return;
    engine::trace(engine::TraceEvent("gate").str("op", "close").str("by", by));
    auto closed = std::move(onClosed_);
    leave();
    if (closed)
        closed();
}
