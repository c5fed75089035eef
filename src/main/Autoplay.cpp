#include "main/Autoplay.hpp"

#include "game/BrushTeethLayer.hpp"
#include "game/GameHabitCharacter.hpp"
#include "menu/MainScene.hpp"
#include "menu/PrivacyPopupScene.hpp"
#include "ui/ParentalGate.hpp"
#include "ui/ToastBox.hpp"

#include "engine/base/Log.hpp"
#include "engine/runtime/Director.hpp"
#include "engine/runtime/TransitionFade.hpp"
#include "engine/scene/Menu.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Scale9Sprite.hpp"
#include "engine/scene/Skeleton.hpp"
#include "engine/scene/Sprite.hpp"

#include <cmath>
#include <utility>

using namespace engine;
using TouchPhase = EventDispatcher::TouchPhase;

namespace {

// Tags front() uses to recognise the two popups and, inside them, the close button.
constexpr int kEventPopupTag = 105;
constexpr int kPromotionPopupTag = 103;
constexpr int kPopupCloseTag = 100;

// The first node of class T (one of the game's own classes) under `root`. Only nodes of the game's classes,
// which name themselves, are cast: the search runs every frame, and a cast that fails on an engine node
// compares type names level by level.
template <typename T> T* find(Node* root) {
    if (!root)
        return nullptr;
    if (*root->className() != '\0')
        if (auto* found = dynamic_cast<T*>(root))
            return found;
    // Depth first, parent before children, so an outer match wins over one nested in it.
    for (Node* child : root->getChildren())
        if (T* found = find<T>(child))
            return found;
    return nullptr;
}

template <typename Pred> Node* findIf(Node* root, const Pred& pred) {
    if (!root)
        return nullptr;
    if (pred(root))
        return root;
    for (Node* child : root->getChildren())
        if (Node* found = findIf(child, pred))
            return found;
    return nullptr;
}

// The tag is compared before the cast, so few nodes pay for the cast. The predicate has proved the
// type, which makes the static_cast valid; a miss stays null.
MenuItem* itemWithTag(Node* root, int tag) {
    return static_cast<MenuItem*>(
        findIf(root, [tag](Node* n) { return n->getTag() == tag && dynamic_cast<MenuItem*>(n); }));
}

// The world position of a node's anchor point.
Vec2 anchorInWorld(const Node* node) {
    // A node's position is expressed in its parent's space, so the parent does the conversion. A
    // root has no parent and its position is used as it is.
    const Node* parent = node->getParent();
    return parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
}

// The world position of the centre of a node's box.
Vec2 centreInWorld(const Node* node) {
    const Size& size = node->getContentSize();
    return node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

// The order must match the Phase enum, whose value is the index; a new phase needs its name at the
// same place.
const char* phaseName(int phase) {
    static const char* const names[] = {"front", "opening", "stage", "ending", "leaving", "done"};
    return names[phase];
}

} // namespace

Autoplay::Autoplay(int rounds, std::string screenshotDir)
    : rounds_(rounds < 1 ? 1 : rounds), screenshotDir_(std::move(screenshotDir)) {}

Autoplay::~Autoplay() = default;

// Also true after a timeout, since both ends go through Done. Only the status given to quit(), 0
// or 1, tells them apart.
bool Autoplay::finished() const {
    return phase_ == Phase::Done;
}

// Setting nextAction_ to now drops any delay left by the previous phase, so the new one may act at
// once, and the time limit starts afresh.
void Autoplay::enter(Phase phase, double time) {
    phase_ = phase;
    phaseStart_ = time;
    nextAction_ = time;
}

std::string Autoplay::roundName() const {
    // Appending to "r" (rather than "r" + string) sidesteps a false -Wrestrict of GCC 12 at -O3.
    std::string name = "r";
    name += std::to_string(round_);
    return name;
}

// Callers ask again on every frame while a screen lasts; the set lets only the first request for a
// name through.
void Autoplay::picture(const std::string& name, InputSink& input) {
    if (screenshotDir_.empty() || !pictures_.insert(name).second)
        return;
    input.screenshot(name);
}

// Only the press is sent here. beforeFrame() sends the release at finger_ on the next frame, so
// the game sees a frame with the finger down.
void Autoplay::tap(const Vec2& point, InputSink& input) {
    input.touch(TouchPhase::BEGAN, point.x, point.y, 0);
    finger_ = point;
    releaseDue_ = true;
}

// Unlike tap(), this leaves releaseDue_ alone: the finger stays down until lift().
void Autoplay::press(const Vec2& point, InputSink& input) {
    input.touch(TouchPhase::BEGAN, point.x, point.y, 0);
    finger_ = point;
    holding_ = true;
}

// Keeping finger_ current matters twice: lift() releases there, and the cup's path is computed
// from there.
void Autoplay::moveTo(const Vec2& point, InputSink& input) {
    input.touch(TouchPhase::MOVED, point.x, point.y, 0);
    finger_ = point;
}

void Autoplay::lift(InputSink& input) {
    input.touch(TouchPhase::ENDED, finger_.x, finger_.y, 0);
    holding_ = false;
}

void Autoplay::beforeFrame(double time, InputSink& input) {
    ++frame_;
    if (phase_ == Phase::Done)
        return;
    // The release takes the whole frame and comes before the time limit, so no handler can start a
    // new touch while a tap is still down.
    if (releaseDue_) {
        input.touch(TouchPhase::ENDED, finger_.x, finger_.y, 0);
        releaseDue_ = false;
        return;
    }
    // A held finger is lifted before quitting, and Done makes later frames return at the top.
    if (time - phaseStart_ > kPhaseLimit) {
        log("autoplay: phase %s timed out after %.0f s", phaseName(static_cast<int>(phase_)), kPhaseLimit);
        if (holding_)
            lift(input);
        phase_ = Phase::Done;
        input.quit(1);
        return;
    }
    Node* scene = Director::shared().getRunningScene();
    // A scene change in progress: wait for the new scene to settle.
    if (!scene || dynamic_cast<TransitionFade*>(scene))
        return;
    auto* game = find<GameHabitCharacter>(scene);
    switch (phase_) {
    // The phase is left as soon as a game node appears in the running scene, whichever tap brought
    // it there.
    case Phase::Front:
        if (game) {
            enter(Phase::Opening, time);
            return;
        }
        front(scene, time, input);
        break;
    case Phase::Opening:
        if (game)
            opening(game, time, input);
        break;
    case Phase::Stage:
        if (game)
            stage(game, time, input);
        break;
    case Phase::Ending:
        if (game)
            ending(game, time, input);
        break;
    case Phase::Leaving:
        leaving(scene, input);
        break;
    case Phase::Done:
        break;
    }
}

// Consent, popups and the start bar.
void Autoplay::front(Node* scene, double time, InputSink& input) {
    if (time < nextAction_)
        return;
    // A child meets the parental gate only by a way out of the game, which the player never takes; should
    // one be up, the player closes it as a child would.
    if (ParentalGate* gate = ParentalGate::findShown(scene)) {
        if (engine::MenuItem* close = gate->closeButton())
            tap(centreInWorld(close), input);
        nextAction_ = time + 0.5;
        return;
    }
    if (auto* consent = find<PrivacyPopupScene>(scene)) {
        Node* menu = consent->consentMenu;
        Node* rowOne =
            findIf(consent, [](Node* n) { return n->getTag() == 9 && !dynamic_cast<MenuItem*>(n); });
        Node* rowTwo =
            findIf(consent, [](Node* n) { return n->getTag() == 10 && !dynamic_cast<MenuItem*>(n); });
        MenuItem* target = nullptr;
        if (rowOne && !rowOne->isVisible())
            target = itemWithTag(menu, 2);
        else if (rowTwo && !rowTwo->isVisible())
            target = itemWithTag(menu, 3);
        else
            target = itemWithTag(menu, 8);
        if (target)
            tap(centreInWorld(target), input);
        nextAction_ = time + 0.4;
        return;
    }
    auto* main = find<MainScene>(scene);
    if (!main) {
        mainSeenAt_ = -1;
        return;
    }
    if (mainSeenAt_ < 0)
        mainSeenAt_ = time;

    Node* popup = findIf(scene, [](Node* n) {
        return (n->getTag() == kEventPopupTag || n->getTag() == kPromotionPopupTag) && n->isVisibleInTree() &&
               !dynamic_cast<MenuItem*>(n);
    });
    if (popup) {
        quietSince_ = -1;
        if (popupSeenAt_ < 0)
            popupSeenAt_ = time;
        // Let the popup finish its pop-in before aiming at its close button.
        if (time - popupSeenAt_ >= 1.0) {
            if (MenuItem* close = itemWithTag(popup, kPopupCloseTag))
                tap(centreInWorld(close), input);
            popupSeenAt_ = -1;
            nextAction_ = time + 0.5;
        }
        return;
    }
    popupSeenAt_ = -1;
    if (quietSince_ < 0)
        quietSince_ = time;
    // The start-up exchange may still raise popups: start once the menu has been quiet for a while.
    if (time - mainSeenAt_ < 2.5 || time - quietSince_ < 1.5)
        return;
    Node* startBar = findIf(main, [](Node* n) {
        auto* item = dynamic_cast<MenuItemImage*>(n);
        auto* image = item ? dynamic_cast<Sprite*>(item->getNormalImage()) : nullptr;
        return image && image->getImageName() == "start_bar2.png";
    });
    const Size size = Director::shared().getVisibleSize();
    tap(startBar ? centreInWorld(startBar) : Vec2(511, size.height - 523), input);
    nextAction_ = time + 2.0;
}

// The opening picture becomes tappable after 1 s.
void Autoplay::opening(GameHabitCharacter* game, double time, InputSink& input) {
    // Resetting stageIndex_ makes stage() treat the first stage as new, even when the last round
    // ended on the same index.
    if (game->gameStarted && !game->isBusy) {
        stageIndex_ = -1;
        enter(Phase::Stage, time);
        return;
    }
    if (time < nextAction_ || !game->isBusy || game->isEnding || game->backKeyBlocked)
        return;
    picture(roundName() + "_opening", input);
    const Size size = Director::shared().getVisibleSize();
    tap(Vec2(size.width / 2, size.height / 2), input);
    nextAction_ = time + 3.0;
}

void Autoplay::stage(GameHabitCharacter* game, double time, InputSink& input) {
    if (game->isEnding) {
        if (holding_)
            lift(input);
        endingSince_ = time;
        exitAsked_ = false;
        enter(Phase::Ending, time);
        return;
    }
    int index = game->stageIndex;
    Layer* container =
        index >= 0 && index < GameHabitCharacter::kMaxStages ? game->stageLayers[index] : nullptr;
    auto* layer = container ? dynamic_cast<BrushTeethLayer*>(container->getChildByTag(0)) : nullptr;
    if (!layer || container->getPositionX() != 0 || game->isPaused)
        return;
    if (index != stageIndex_ || layer->step != stageStep_) {
        if (index != stageIndex_)
            phaseStart_ = time;
        stageIndex_ = index;
        stageStep_ = layer->step;
        stepSince_ = time;
    }
    // A finger held for an earlier step (the brush, when the gauge filled) is lifted before the next one.
    if (holding_ && heldStep_ != layer->step) {
        lift(input);
        nextAction_ = time + 0.2;
        return;
    }
    const std::string name = roundName() + "_stage" + std::to_string(index + 1) + "_step";
    switch (layer->step) {
    case BrushTeethLayer::Step::Wake:
        if (time - stepSince_ > 0.3)
            picture(name + "1", input);
        if (!layer->isCharacterBusy && layer->tapCount < 3 && time >= nextAction_ && layer->introCharacter) {
            tap(anchorInWorld(layer->introCharacter), input);
            nextAction_ = time + 0.3;
        }
        break;
    case BrushTeethLayer::Step::Brush: {
        if (time - stepSince_ > 0.8)
            picture(roundName() + "_card", input);
        // Wait for the slide into the second scene.
        if (!layer->brushCharacter || std::fabs(layer->brushLayer->getPositionX()) > 0.5f)
            break;
        picture(name + "2", input);
        const Vec2 body = anchorInWorld(layer->brushCharacter);
        if (layer->isBrushDone) {
            if (holding_)
                lift(input);
        } else if (!holding_) {
            if (time >= nextAction_) {
                press(body, input);
                heldStep_ = BrushTeethLayer::Step::Brush;
                nextAction_ = time + 0.2;
            }
        } else {
            // Scrub in small circles over the mouth, inside the counting box.
            double angle = static_cast<double>(frame_) * 0.7;
            moveTo(body + Vec2(static_cast<float>(40 * std::cos(angle)),
                               static_cast<float>(30 * std::sin(angle))),
                   input);
        }
        break;
    }
    case BrushTeethLayer::Step::Rinse: {
        picture(name + "3", input);
        if (!layer->brushCharacter)
            break;
        const Vec2 body = anchorInWorld(layer->brushCharacter);
        if (!holding_) {
            if (time >= nextAction_) {
                press(anchorInWorld(layer->cup), input);
                heldStep_ = BrushTeethLayer::Step::Rinse;
                nextAction_ = time + 0.2;
            }
        } else {
            // Carry the cup to the character a little each frame, then hold it there.
            Vec2 delta = body - finger_;
            float distance = delta.length();
            moveTo(distance > 20 ? finger_ + delta * (20 / distance) : body, input);
        }
        break;
    }
    case BrushTeethLayer::Step::Done:
        if (holding_)
            lift(input);
        if (time - stepSince_ > 1.5)
            picture(name + "4", input);
        break;
    default:
        break;
    }
}

void Autoplay::ending(GameHabitCharacter* game, double time, InputSink& input) {
    // The game has left its ending, so a new round has begun.
    if (!game->isEnding) {
        ++round_;
        enter(Phase::Opening, time);
        return;
    }
    if (time - endingSince_ > 1.5)
        picture(roundName() + "_ending", input);
    // The ending becomes tappable after 3 s.
    if (time - endingSince_ < 3.5 || time < nextAction_)
        return;
    const Size size = Director::shared().getVisibleSize();
    // With two rounds, round 1 restarts by this tap and round 2 goes on to the exit below.
    if (round_ < rounds_) {
        tap(Vec2(size.width / 2, size.height / 2 + 50), input);
        nextAction_ = time + 2.0;
        return;
    }
    auto* box = find<ToastBox>(game);
    if (!box) {
        // If no box shows 0.8 s after the key, the next pass only clears the flag, and the key is
        // sent again 0.5 s later.
        if (!exitAsked_) {
            input.backKey();
            exitAsked_ = true;
            nextAction_ = time + 0.8;
        } else {
            exitAsked_ = false;
            nextAction_ = time + 0.5;
        }
        return;
    }
    // "yes" is the box's second button.
    if (MenuItem* yes = itemWithTag(box->getPanel() ? static_cast<Node*>(box->getPanel()) : box, 1)) {
        tap(centreInWorld(yes), input);
        // Entered only when the button was found. The tap's release still goes out, since
        // beforeFrame() sends it before leaving() runs.
        enter(Phase::Leaving, time);
    }
}

// "yes" replaces the game with a new main scene; once it runs, the player is done.
void Autoplay::leaving(Node* scene, InputSink& input) {
    if (find<GameHabitCharacter>(scene) || !find<MainScene>(scene))
        return;
    log("autoplay: %d round(s) played", rounds_);
    phase_ = Phase::Done;
    input.quit(0);
}
