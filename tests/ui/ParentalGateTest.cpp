#include "ui/ParentalGate.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/scene/Label.hpp"
#include "engine/scene/MenuItem.hpp"
#include "menu/MenuFixture.hpp"
#include "ui/PopupFrame.hpp"

#include <algorithm>
#include <set>

namespace menutest {
namespace {

class ParentalGateTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        gateOn();
        engine::Settings::shared().setIntegerForKey("is_korean", 0);
        scene_ = engine::Scene::create();
        runScene(scene_);
    }
    // Shows a gate on the scene and lets it pop in; counts what it reports.
    ParentalGate* show() {
        ParentalGate::guard(
            scene_, [this] { ++passed_; }, [this] { ++closed_; });
        step(20);
        return ParentalGate::findShown(scene_);
    }
    std::vector<std::string> gateOps() const {
        std::vector<std::string> ops;
        for (const std::string& line : traceEvents("gate"))
            ops.push_back(field(line, "op") + " " + field(line, "by"));
        return ops;
    }
    // Every label text under `node`.
    static void texts(const engine::Node* node, std::vector<std::string>& out) {
        if (auto* label = dynamic_cast<const engine::Label*>(node))
            out.push_back(label->getString());
        for (const engine::Node* child : node->getChildren())
            texts(child, out);
    }

    engine::Scene* scene_ = nullptr;
    int passed_ = 0, closed_ = 0;
};

TEST_F(ParentalGateTest, OffTheGuardedCallRunsAtOnceWithNothingShown) {
    engine::Settings::shared().setBoolForKey("parental_gate", false);
    clearTrace();
    int ran = 0;
    ParentalGate::guard(scene_, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
    EXPECT_TRUE(traceLines().empty()) << "no trace line of its own: the traces are those of no gate";
}

// The right digits in order pass; a wrong digit, the close button and the back key close it; nothing else
// does, however long it waits.
TEST_F(ParentalGateTest, TheTaskPassesAWrongKeyTheCloseButtonAndTheBackKeyClose) {
    struct Case {
        const char* name;
        int rightKeysFirst; // right digits pressed before the ending move
        const char* ending; // "" (none: the task is done), "wrong", "button" or "back"
        std::string op;
    };
    const Case cases[] = {
        {"three right keys", 3, "", "pass keys"},         {"a wrong first key", 0, "wrong", "close wrong"},
        {"a wrong third key", 2, "wrong", "close wrong"}, {"the close button", 1, "button", "close button"},
        {"the back key", 0, "back", "close back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        passed_ = closed_ = 0;
        advance(kQuietAfterClose);
        clearTrace();
        ParentalGate* gate = show();
        ASSERT_NE(gate, nullptr);
        const std::vector<int> task = gate->task();
        for (int i = 0; i < c.rightKeysFirst; ++i) {
            tapNode(gate->keyFor(task[static_cast<std::size_t>(i)]));
            step(6);
        }
        const std::string ending = c.ending;
        if (ending == "wrong") {
            int wrong = 1;
            while (wrong == task[static_cast<std::size_t>(c.rightKeysFirst)])
                ++wrong;
            tapNode(gate->keyFor(wrong));
        } else if (ending == "button") {
            tapNode(gate->closeButton());
        } else if (ending == "back") {
            backKey();
        }
        EXPECT_EQ(ParentalGate::findShown(scene_), nullptr);
        EXPECT_EQ(passed_, c.op == "pass keys" ? 1 : 0);
        EXPECT_EQ(closed_, c.op == "pass keys" ? 0 : 1);
        const std::vector<std::string> ops = gateOps();
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0], "show ");
        EXPECT_EQ(ops[1], c.op);
        step(2);
        EXPECT_EQ(scene_->getChildrenCount(), 0u);
    }

    // No timeout: a gate left alone stays, and the script's answers work like the keys.
    passed_ = closed_ = 0;
    advance(kQuietAfterClose);
    ParentalGate* gate = show();
    advance(120);
    ASSERT_EQ(ParentalGate::findShown(scene_), gate);
    gate->answer(false);
    EXPECT_EQ(closed_, 1);
    show()->answer(true);
    EXPECT_EQ(passed_, 1);
    const std::vector<std::string> ops = gateOps();
    EXPECT_EQ(std::vector<std::string>(ops.end() - 2, ops.end()),
              (std::vector<std::string>{"show ", "pass script"}));
}

// Three different digits 1 to 9 spelt out in words, on nine keys in an order of their own; both drawn anew
// at every showing, and the same again in a run with the same clock.
TEST_F(ParentalGateTest, TheTaskIsSpeltOutAndDrawnAnewAtEveryShowingYetReplays) {
    auto showings = [this] {
        std::vector<std::string> shown;
        for (int i = 0; i < 6; ++i) {
            advance(0.5);
            ParentalGate* gate = show();
            shown.push_back(field(traceEvents("gate").back(), "task") + "/" +
                            field(traceEvents("gate").back(), "keys"));
            gate->answer(false);
        }
        return shown;
    };
    const std::vector<std::string> first = showings();
    for (const std::string& s : first) {
        const std::string task = s.substr(0, s.find('/')), keys = s.substr(s.find('/') + 1);
        ASSERT_EQ(task.size(), 3u) << s;
        EXPECT_EQ(std::set<char>(task.begin(), task.end()).size(), 3u) << s;
        EXPECT_EQ(task.find('0'), std::string::npos) << s;
        std::string sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, "123456789") << s;
    }
    EXPECT_GE(std::set<std::string>(first.begin(), first.end()).size(), 5u) << "the task hardly changes";

    // The words: English by default here, Korean when "is_korean" is 1; never the numerals themselves.
    for (const bool korean : {false, true}) {
        engine::Settings::shared().setIntegerForKey("is_korean", korean ? 1 : 0);
        advance(kQuietAfterClose);
        clearTrace();
        ParentalGate* gate = show();
        std::vector<std::string> shown;
        texts(gate, shown);
        const auto instruction = std::find_if(shown.begin(), shown.end(), [korean](const std::string& t) {
            return t.rfind(korean ? "계속하려면" : "To continue", 0) == 0;
        });
        ASSERT_NE(instruction, shown.end());
        const char* const english[] = {"",     "one", "two",   "three", "four",
                                       "five", "six", "seven", "eight", "nine"};
        const char* const hangul[] = {"", "일", "이", "삼", "사", "오", "육", "칠", "팔", "구"};
        std::size_t at = 0;
        for (int digit : gate->task()) {
            const std::size_t found = instruction->find(korean ? hangul[digit] : english[digit], at);
            EXPECT_NE(found, std::string::npos) << *instruction;
            at = found;
        }
        EXPECT_EQ(instruction->find_first_of("0123456789"), std::string::npos) << *instruction;
        EXPECT_EQ(playedSounds().front(), korean ? "sound/gate_ask.mp3" : "sound/gate_ask_en.mp3");
        gate->answer(false);
    }

    // The same clock gives the same gates: a headless run replays.
    TearDown();
    SetUp();
    EXPECT_EQ(showings(), first);
}

TEST_F(ParentalGateTest, TheSpokenLineFollowsTheSoundSwitchAndStopsWithTheGate) {
    ParentalGate* gate = show();
    EXPECT_EQ(playedSounds(), std::vector<std::string>{"sound/gate_ask_en.mp3"});
    gate->answer(false);
    bool stopped = false;
    for (const std::string& line : traceEvents("sound"))
        stopped = stopped || field(line, "op") == "stop";
    EXPECT_TRUE(stopped) << "the line spoken to the child stops when the gate goes";

    Util::shared()->isBackSound = false;
    advance(kQuietAfterClose);
    clearTrace();
    show()->answer(false);
    EXPECT_TRUE(playedSounds().empty());
}

} // namespace
} // namespace menutest
