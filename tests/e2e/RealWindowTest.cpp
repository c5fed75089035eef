// The real window end to end: habitgame opens its window on an X server of the test's own (Xvfb), and a
// person's input arrives through that server (xdotool moves the pointer, presses the button and the Escape
// key on the game's window). What the game did is read from its trace, polled while it runs; what it shows
// is read from a screenshot of the window (xwd). The places to press come from a headless rehearsal of the
// same steps (its node dumps), the brush handle from the brush picture itself.
//
// Needs Xvfb, xdotool and xwd (scripts/install-deps); skips only when there is no Xvfb.
#include "sample-service/SampleService.hpp"
#include "support/Program.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr float kDesignHeight = 614;
// Waits are generous: they end as soon as the trace shows the event, and only a game that is stuck reaches
// them.
constexpr double kWait = 30;

// ------------------------------------------------------------------ processes

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// The environment of this process with `changes` ("NAME=VALUE") replacing or adding variables.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& c : changes)
            replaced = replaced || c.substr(0, c.find('=')) == name;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts `argv` in the background with `env`; standard output goes to `outFd` (or /dev/null), standard
// error to /dev/null, and `keepFd` stays open in the child. Returns the pid, or -1.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, int outFd = -1, int keepFd = -1) {
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(outFd >= 0 ? outFd : devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        if (keepFd >= 0)
            ::fcntl(keepFd, F_SETFD, 0);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(devNull);
    return pid;
}

// Runs `argv` to its end; returns its standard output (empty when it failed to start).
std::string runCapture(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       int* status = nullptr) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "";
    const pid_t pid = spawn(argv, env, fds[1]);
    ::close(fds[1]);
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int raw = 0;
    if (pid > 0)
        ::waitpid(pid, &raw, 0);
    if (status)
        *status = pid > 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

void stop(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// ------------------------------------------------------------------ trace

struct Event {
    std::string raw;
    rapidjson::Document doc;
    std::string str(const char* key) const {
        return doc.IsObject() && doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : "";
    }
};

bool isPlay(const Event& e, const std::string& file) {
    return e.str("ev") == "sound" && e.str("op") == "play" && e.str("file") == file;
}
bool isMusic(const Event& e, const std::string& file) {
    return e.str("ev") == "music" && e.str("op") == "play" && e.str("file") == file;
}
bool isRequest(const Event& e, const std::string& path, const std::string& bodyPart) {
    return e.str("ev") == "http" && e.str("url").find(path) != std::string::npos &&
           e.str("body").find(bodyPart) != std::string::npos;
}

// The trace file of a running game, read as it grows.
class TraceFile {
public:
    explicit TraceFile(std::string path) : path_(std::move(path)) {}

    void poll() {
        std::ifstream in(path_);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) // a line still being written: read it again next time
                break;
            offset_ += line.size() + 1;
            auto& e = events_.emplace_back();
            e.raw = line;
            e.doc.Parse(line.c_str());
        }
    }
    int count(const std::function<bool(const Event&)>& match) {
        poll();
        int n = 0;
        for (const Event& e : events_)
            n += match(e) ? 1 : 0;
        return n;
    }
    // Waits up to `seconds` until `match` has matched `times` events in all.
    bool waitFor(const std::function<bool(const Event&)>& match, int times = 1, double seconds = kWait) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (count(match) < times) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return true;
    }
    // The string `key` of the last event that `match`es ("" when none does).
    std::string lastStr(const std::function<bool(const Event&)>& match, const char* key) {
        poll();
        for (auto it = events_.rbegin(); it != events_.rend(); ++it)
            if (match(*it))
                return it->str(key);
        return "";
    }
    std::string tail(std::size_t n = 12) {
        poll();
        std::string out;
        for (std::size_t i = events_.size() > n ? events_.size() - n : 0; i < events_.size(); ++i)
            out += "\n  " + events_[i].raw.substr(0, 220);
        return out;
    }

private:
    std::string path_;
    std::size_t offset_ = 0;
    std::vector<Event> events_;
};

// ------------------------------------------------------------------ rehearsal dumps

struct Point {
    float x = 0, y = 0; // design points, y up
};

// The world centre of the first menu item with `itemTag` inside a node of class `ownerCls` in a dump tree.
std::optional<Point> findItem(const rapidjson::Value& node, const std::string& ownerCls, int itemTag,
                              bool inside = false) {
    const std::string cls = node.HasMember("cls") ? node["cls"].GetString() : "";
    const std::string type = node.HasMember("type") ? node["type"].GetString() : "";
    if (inside && type == "MenuItem" && node["tag"].GetInt() == itemTag)
        return Point{node["wx"].GetFloat(), node["wy"].GetFloat()};
    inside = inside || cls == ownerCls;
    if (node.HasMember("children"))
        for (const auto& child : node["children"].GetArray())
            if (auto found = findItem(child, ownerCls, itemTag, inside))
                return found;
    return std::nullopt;
}

// The centres of the parental gate's nine keys, row by row from the top left (the order of the `keys` of
// its `show` trace line), whatever digits they show.
std::vector<Point> gateKeySlots(const rapidjson::Value& tree) {
    std::vector<Point> slots;
    for (int digit = 1; digit <= 9; ++digit)
        if (auto key = findItem(tree, "ParentalGate", digit))
            slots.push_back(*key);
    std::sort(slots.begin(), slots.end(), [](const Point& a, const Point& b) {
        return std::fabs(a.y - b.y) > 1 ? a.y > b.y : a.x < b.x;
    });
    return slots;
}

bool isGate(const Event& e, const char* op) {
    return e.str("ev") == "gate" && e.str("op") == op;
}

// The start bar: the main scene's item of class MyMenuItem.
std::optional<Point> findStartBar(const rapidjson::Value& node) {
    if (node.HasMember("cls") && std::string(node["cls"].GetString()) == "MyMenuItem")
        return Point{node["wx"].GetFloat(), node["wy"].GetFloat()};
    if (node.HasMember("children"))
        for (const auto& child : node["children"].GetArray())
            if (auto found = findStartBar(child))
                return found;
    return std::nullopt;
}

// ------------------------------------------------------------------ pictures

struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // row after row from the top, three bytes a pixel
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(static_cast<unsigned char>(bytes[at])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 3]));
}

// Reads an xwd picture of a 24-bit TrueColor window (32 bits a pixel, as Xvfb gives).
std::optional<Screenshot> readXwd(const std::string& bytes) {
    if (bytes.size() < 100)
        return std::nullopt;
    auto field = [&](int index) { return bigEndian32(bytes, static_cast<std::size_t>(index) * 4); };
    const std::uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const std::uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const std::uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colors = field(19);
    const std::size_t start = headerSize + static_cast<std::size_t>(colors) * 12;
    if (format != 2 || bitsPerPixel != 32 || width == 0 || width > 8192 || height > 8192 ||
        start + static_cast<std::size_t>(bytesPerLine) * height > bytes.size())
        return std::nullopt;
    auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<unsigned char>((pixel >> shift) & 0xff);
    };
    Screenshot shot;
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + static_cast<std::size_t>(y) * bytesPerLine + x * 4;
            const auto b = [&](int i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
            const std::uint32_t pixel = byteOrder == 0 ? b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24
                                                       : b(3) | b(2) << 8 | b(1) << 16 | b(0) << 24;
            unsigned char* out = &shot.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = channel(pixel, redMask);
            out[1] = channel(pixel, greenMask);
            out[2] = channel(pixel, blueMask);
        }
    return shot;
}

// Mean absolute difference per channel between the window and a picture file over a pixel rectangle.
double meanDifference(const Screenshot& shot, const std::string& pictureFile, int x0, int y0, int x1,
                      int y1) {
    SDL_Surface* loaded = IMG_Load(pictureFile.c_str());
    if (!loaded)
        return 255;
    SDL_Surface* picture = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!picture)
        return 255;
    double sum = 0;
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto* p = static_cast<const unsigned char*>(picture->pixels) + y * picture->pitch + x * 3;
            const auto s = shot.at(x, y);
            for (int c = 0; c < 3; ++c)
                sum += std::abs(s[static_cast<std::size_t>(c)] - p[c]);
            count += 3;
        }
    SDL_FreeSurface(picture);
    return count ? sum / count : 255;
}

// A point on the drawn handle of the resting brush: its opaque pixel farthest from the picture centre (the
// point that rests at the mouth), moved 8 pixels back towards the centre. In design points from the mouth.
std::optional<Point> brushHandleFromMouth(const std::string& stageFolder) {
    pugi::xml_document plist;
    if (!plist.load_file((stageFolder + "data_item.plist").c_str()))
        return std::nullopt;
    std::string frame;
    pugi::xml_node frames = plist.child("plist").child("dict").child("dict");
    for (pugi::xml_node key = frames.child("key"); key; key = key.next_sibling("key"))
        if (std::string(key.text().get()) == "02_b_2.png")
            for (pugi::xml_node k = key.next_sibling("dict").child("key"); k; k = k.next_sibling("key"))
                if (std::string(k.text().get()) == "frame")
                    frame = k.next_sibling("string").text().get();
    int fx = 0, fy = 0, fw = 0, fh = 0;
    if (std::sscanf(frame.c_str(), "{{%d,%d},{%d,%d}}", &fx, &fy, &fw, &fh) != 4 || fw <= 0 || fh <= 0)
        return std::nullopt;
    SDL_Surface* loaded = IMG_Load((stageFolder + "data_item.png").c_str());
    if (!loaded)
        return std::nullopt;
    SDL_Surface* sheet = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!sheet)
        return std::nullopt;
    auto opaque = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= fw || y >= fh)
            return false;
        const auto* p =
            static_cast<const unsigned char*>(sheet->pixels) + (fy + y) * sheet->pitch + (fx + x) * 4;
        return p[3] > 200;
    };
    const float cx = fw / 2.0f, cy = fh / 2.0f;
    float best = -1;
    int bx = 0, by = 0;
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x)
            if (opaque(x, y) && std::hypot(x + 0.5f - cx, y + 0.5f - cy) > best) {
                best = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                bx = x;
                by = y;
            }
    std::optional<Point> handle;
    if (best > 8) {
        const float dx = (cx - (bx + 0.5f)) / best, dy = (cy - (by + 0.5f)) / best;
        const int hx = static_cast<int>(bx + 8 * dx), hy = static_cast<int>(by + 8 * dy);
        if (opaque(hx, hy))
            handle = Point{hx + 0.5f - cx, cy - (hy + 0.5f)};
    }
    SDL_FreeSurface(sheet);
    return handle;
}

// ------------------------------------------------------------------ the test

class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb_ = findProgram("Xvfb");
        if (xvfb_.empty())
            GTEST_SKIP()
                << "no Xvfb: the real-window test needs an X server of its own (scripts/install-deps)";
        xdotool_ = findProgram("xdotool");
        xwd_ = findProgram("xwd");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is missing (scripts/install-deps installs it)";
        ASSERT_FALSE(xwd_.empty()) << "xwd is missing (scripts/install-deps installs x11-apps)";

        std::string pattern = (fs::temp_directory_path() / "habitwindow-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        // The game's PATH: an empty folder, so no xdg-open and no browser can take a page.
        fs::create_directories(dir_ + "no-browser");

        service_.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
        ASSERT_TRUE(service_.start(0)) << service_.lastError();
        startXServer();
    }
    void TearDown() override {
        stop(game_);
        stop(xserver_);
        service_.stop();
        if (!dir_.empty()) {
            std::error_code ignored;
            fs::remove_all(dir_, ignored);
        }
    }

    std::vector<std::string> gameFlags(const std::string& dataDir) const {
        return {"--service", service_.baseUrl(), "--data-dir", dataDir, "--set", "isCheckPrivacy=bool:true",
                "--set", "is_korean=int:0",
                // The second pair of characters (zimmi, dunka): both rest the brush at the same mouth point.
                "--set", "isDabbinHabit=int:0"};
    }

    // A headless run of the same start with `script`; returns its last `dump` event (the node tree in
    // "tree").
    rapidjson::Document rehearse(const std::string& script) {
        const std::string n = std::to_string(rehearsals_++);
        std::ofstream(dir_ + "rehearsal" + n + ".txt") << script;
        std::vector<std::string> args = gameFlags(dir_ + "rehearsal-data" + n);
        const std::string trace = dir_ + "rehearsal" + n + ".jsonl";
        args.insert(args.end(),
                    {"--headless", "--script", dir_ + "rehearsal" + n + ".txt", "--trace", trace});
        EXPECT_EQ(test::runProgram(args), 0) << script;
        rapidjson::Document tree;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);)
            if (line.find("\"ev\":\"dump\"") != std::string::npos)
                tree.Parse(line.c_str());
        return tree;
    }
    static std::string tapLine(double t, const Point& p) {
        std::ostringstream out;
        out << t << " tap " << p.x << " " << p.y << "\n";
        return out.str();
    }

    // Where the front screens are pressed: each event popup's close button, the promotion's close and store
    // buttons, the start bar, and the pause box's "no", found by replaying the presses before each.
    struct Places {
        Point event1Close, event1Button, event2Close, event2Button, promoClose, store, startBar, pauseNo;
        // The parental gate: its close button and its key places (row by row from the top left).
        Point gateClose;
        std::vector<Point> gateSlots;
    };
    Places rehearsePlaces() {
        Places p;
        auto need = [](std::optional<Point> found, const char* what) {
            EXPECT_TRUE(found) << "the rehearsal found no " << what;
            return found.value_or(Point{});
        };
        rapidjson::Document d = rehearse("5.0 dump\n5.1 quit\n");
        p.event1Close = need(d.HasMember("tree") ? findItem(d["tree"], "EventAppPopup", 100) : std::nullopt,
                             "close button of the first event");
        p.startBar = need(d.HasMember("tree") ? findStartBar(d["tree"]) : std::nullopt, "start bar");
        p.event1Button = need(d.HasMember("tree") ? findItem(d["tree"], "EventAppPopup", 10) : std::nullopt,
                              "button of the first event");
        d = rehearse(tapLine(5.0, p.event1Button) + "5.6 dump\n5.7 quit\n");
        p.gateClose = need(d.HasMember("tree") ? findItem(d["tree"], "ParentalGate", 100) : std::nullopt,
                           "close button of the parental gate");
        if (d.HasMember("tree"))
            p.gateSlots = gateKeySlots(d["tree"]);
        EXPECT_EQ(p.gateSlots.size(), 9u) << "the rehearsal found not nine keys on the parental gate";
        d = rehearse(tapLine(5.0, p.event1Close) + "6.0 dump\n6.1 quit\n");
        p.event2Close = need(d.HasMember("tree") ? findItem(d["tree"], "EventAppPopup", 100) : std::nullopt,
                             "close button of the second event");
        p.event2Button = need(d.HasMember("tree") ? findItem(d["tree"], "EventAppPopup", 10) : std::nullopt,
                              "button of the second event");
        const std::string events = tapLine(5.0, p.event1Close) + tapLine(6.0, p.event2Close);
        d = rehearse(events + "7.0 dump\n7.1 quit\n");
        p.promoClose = need(d.HasMember("tree") ? findItem(d["tree"], "AdAppPopup", 100) : std::nullopt,
                            "close button of the promotion");
        p.store = need(d.HasMember("tree") ? findItem(d["tree"], "AdAppPopup", 10) : std::nullopt,
                       "store button of the promotion");
        // The pause box of the game: the back key once the opening takes input.
        d = rehearse(events + tapLine(7.0, p.promoClose) + tapLine(8.0, p.startBar) +
                     "10.5 key back\n11.2 dump\n11.3 quit\n");
        p.pauseNo = need(d.HasMember("tree") ? findItem(d["tree"], "ToastBox", 0) : std::nullopt,
                         "\"no\" of the pause box");
        return p;
    }

    void startXServer() {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        xserver_ = spawn({xvfb_, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                          "-nolisten", "tcp", "-noreset"},
                         environmentWith({}), -1, fds[1]);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display_ = ":" + number;
    }

    std::vector<std::string> xEnvironment() const { return environmentWith({"DISPLAY=" + display_}); }
    std::string x(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {xdotool_};
        argv.insert(argv.end(), args.begin(), args.end());
        return runCapture(argv, xEnvironment());
    }

    // Launches the game in a window on the test's X server and gives its window the keyboard focus (once:
    // focus never moves afterwards, so the game is never sent to the background). `programs` is the game's
    // PATH (by default a folder without xdg-open).
    void launchGame(const std::string& programs = "") {
        trace_.emplace(dir_ + "trace.jsonl");
        std::vector<std::string> argv = {test::programPath()};
        const std::vector<std::string> flags = gameFlags(dir_ + "data");
        argv.insert(argv.end(), flags.begin(), flags.end());
        argv.insert(argv.end(), extraFlags_.begin(), extraFlags_.end());
        argv.insert(argv.end(), {"--trace", dir_ + "trace.jsonl"});
        game_ = spawn(argv, environmentWith({"DISPLAY=" + display_,
                                             "PATH=" + (programs.empty() ? dir_ + "no-browser" : programs),
                                             "SDL_AUDIODRIVER=dummy", "WAYLAND_DISPLAY="}));
        ASSERT_GT(game_, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(static_cast<int>(kWait));
        while (window_.empty() && Clock::now() < deadline) {
            std::istringstream ids(x({"search", "--onlyvisible", "--pid", std::to_string(game_)}));
            ids >> window_;
            if (window_.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(window_.empty()) << "the game's window did not appear";
        x({"windowfocus", "--sync", window_});
        ASSERT_TRUE(trace_->waitFor([](const Event& e) { return e.str("to") == "MainScene"; }))
            << trace_->tail();
    }

    // The pointer at a design point of the window (y up) and the button pressed or released there.
    std::vector<std::string> at(const Point& p) const {
        return {"mousemove", "--window", window_, std::to_string(static_cast<int>(std::lround(p.x))),
                std::to_string(static_cast<int>(std::lround(kDesignHeight - p.y)))};
    }
    void press(const Point& p) {
        std::vector<std::string> args = at(p);
        args.insert(args.end(), {"mousedown", "1", "sleep", "0.05", "mouseup", "1"});
        x(args);
    }
    // Presses `p` until the trace shows `match` (a press that comes while a popup is still popping in, or
    // while a scene is being replaced, may be ignored); false when it never does.
    bool pressUntil(const Point& p, const std::function<bool(const Event&)>& match, double retry = 1.5) {
        const int before = trace_->count(match);
        const auto deadline = Clock::now() + std::chrono::duration<double>(kWait);
        while (Clock::now() < deadline) {
            press(p);
            if (trace_->waitFor(match, before + 1, retry))
                return true;
        }
        return false;
    }
    // Answers the parental gate shown last as a grown-up does: reads the task (as a grown-up reads its
    // words) and presses its digits, each on the key that shows it.
    void passTheGate(const Places& places) {
        ASSERT_TRUE(trace_->waitFor([](const Event& e) { return isGate(e, "show"); })) << trace_->tail();
        auto show = [](const Event& e) { return isGate(e, "show"); };
        const std::string task = trace_->lastStr(show, "task");
        const std::string keys = trace_->lastStr(show, "keys");
        ASSERT_EQ(keys.size(), places.gateSlots.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // it pops in, after the press's quiet
        for (char digit : task) {
            const std::size_t slot = keys.find(digit);
            ASSERT_NE(slot, std::string::npos);
            press(places.gateSlots[slot]);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    }

    // Through the two event popups to the promotion popup.
    void closeTheEvents(const Places& places) {
        ASSERT_TRUE(trace_->waitFor([](const Event& e) {
            return isRequest(e, "/advertise/event", "Brushing sticker event&");
        })) << trace_->tail();
        // Popups grow in for a moment; a press that comes early is pressed again.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(pressUntil(places.event1Close, [](const Event& e) {
            return isRequest(e, "/advertise/event", "New character news");
        })) << trace_->tail();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(pressUntil(places.event2Close, [](const Event& e) {
            return isRequest(e, "/advertise/show", "popup=1");
        })) << trace_->tail();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    // Through the event popups and the promotion popup to the start bar, and into the game.
    void enterTheGame(const Places& places) {
        closeTheEvents(places);
        ASSERT_FALSE(HasFailure());
        press(places.promoClose);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_TRUE(pressUntil(places.startBar, [](const Event& e) {
            return e.str("to") == "GameHabitCharacter";
        })) << trace_->tail();
    }
    // Flags of the windowed game beyond gameFlags (not of the rehearsals).
    std::vector<std::string> extraFlags_;

    std::optional<Screenshot> screenshot() {
        int status = -1;
        const std::string bytes = runCapture({xwd_, "-id", window_, "-silent"}, xEnvironment(), &status);
        return status == 0 ? readXwd(bytes) : std::nullopt;
    }

    std::string xvfb_, xdotool_, xwd_, dir_, display_, window_;
    SampleService service_;
    pid_t xserver_ = -1, game_ = -1;
    int rehearsals_ = 0;
    std::optional<TraceFile> trace_;
};

const std::string kStage = std::string(HABIT_ASSETS_DIR) + "/game5_0_en/zimmi/";
constexpr Point kMouth{553, 302};          // where both characters of the pair rest the brush
constexpr Point kIntroCharacter{530, 311}; // the sleeping character of the first scene
constexpr Point kOpeningPicture{512, 307};

TEST_F(RealWindowTest, AChildPlaysThroughTheWindowAndTheDrawnBrushHandleTakesTheBrush) {
    const Places places = rehearsePlaces();
    ASSERT_FALSE(HasFailure());
    const std::optional<Point> handleOffset = brushHandleFromMouth(kStage);
    ASSERT_TRUE(handleOffset) << "no handle in the brush picture of " << kStage;
    const Point handle{kMouth.x + handleOffset->x, kMouth.y + handleOffset->y};

    launchGame();
    ASSERT_FALSE(HasFailure());
    // The start bar, then the opening picture (it takes a tap once it has faded in).
    enterTheGame(places);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(trace_->count([](const Event& e) { return e.str("call") == "moveAppStoreJNI"; }), 0)
        << "the start bar was pressed while the promotion was still open";
    ASSERT_TRUE(pressUntil(
        kOpeningPicture, [](const Event& e) { return isMusic(e, "sound/play0.mp3"); }, 2.5))
        << trace_->tail();

    // Three wake-up taps on the sleeping character, each once the previous animation has ended.
    ASSERT_TRUE(trace_->waitFor([](const Event& e) { return isPlay(e, "game5_0_en/narr_01.mp3"); }))
        << trace_->tail();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            pressUntil(kIntroCharacter, [](const Event& e) { return isPlay(e, "game5_0_en/snd_paste.mp3"); }))
            << "wake-up tap " << i + 1 << trace_->tail();
    // The slide into the second scene; its narration comes once it is there.
    ASSERT_TRUE(trace_->waitFor([](const Event& e) { return isPlay(e, "game5_0_en/narr_02.mp3"); }))
        << trace_->tail();

    // The child holds the toothbrush by its handle, as drawn, and scrubs over the teeth.
    auto chika = [](const Event& e) { return isPlay(e, "game5_0_en/snd_chika.mp3"); };
    std::vector<std::string> hold = at(handle);
    hold.insert(hold.end(), {"mousedown", "1"});
    x(hold);
    ASSERT_TRUE(trace_->waitFor(chika, 1, 5)) << "pressing the drawn brush handle at (" << handle.x << ", "
                                              << handle.y << ") did not pick up the brush" << trace_->tail();
    std::vector<std::string> scrub;
    for (int i = 0; i < 40; ++i) {
        const std::vector<std::string> move = at({kMouth.x + (i % 2 ? 25.0f : -25.0f), kMouth.y});
        scrub.insert(scrub.end(), move.begin(), move.end());
        scrub.insert(scrub.end(), {"sleep", "0.02"});
    }
    scrub.insert(scrub.end(), {"mouseup", "1"});
    x(scrub);
    ASSERT_TRUE(trace_->waitFor([](const Event& e) {
        return e.str("ev") == "sound" && e.str("op") == "stop";
    })) << trace_->tail();

    // The window shows the second scene's background and a gauge that has begun to fill, next to the icon.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::optional<Screenshot> shot = screenshot();
    ASSERT_TRUE(shot) << "no screenshot of the window";
    ASSERT_EQ(shot->width, 1024);
    ASSERT_EQ(shot->height, 614);
    EXPECT_LT(meanDifference(*shot, kStage + "02_back.jpg", 20, 500, 240, 600), 12)
        << "the floor of the second scene is not where the window shows it";
    const auto fill = shot->at(680, static_cast<int>(kDesignHeight - 91));
    EXPECT_TRUE(fill[0] < 170 && fill[1] > 180 && fill[2] > 150)
        << "the gauge shows no fill after scrubbing: " << fill[0] << "," << fill[1] << "," << fill[2];

    // The back key pauses behind the exit question; "no" goes on playing.
    x({"key", "Escape"});
    ASSERT_TRUE(trace_->waitFor([](const Event& e) {
        return e.str("ev") == "sound" && e.str("op") == "pauseAll";
    })) << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(pressUntil(places.pauseNo, [](const Event& e) {
        return e.str("ev") == "sound" && e.str("op") == "resumeAll";
    })) << trace_->tail();
    // Touches reach nothing for 0.3 s after a box closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    x(hold);
    EXPECT_TRUE(trace_->waitFor(chika, 2, 5))
        << "the brush could not be taken again after \"no\"" << trace_->tail();
    x({"mouseup", "1"});
}

TEST_F(RealWindowTest, TheStoreButtonWithoutABrowserLeavesTheGameRunning) {
    const Places places = rehearsePlaces();
    ASSERT_FALSE(HasFailure());
    launchGame();
    ASSERT_FALSE(HasFailure());
    closeTheEvents(places);
    ASSERT_FALSE(HasFailure());

    // No browser can open the store page (the game's PATH holds no xdg-open). A grown-up passes the gate.
    ASSERT_TRUE(pressUntil(places.store, [](const Event& e) { return isGate(e, "show"); })) << trace_->tail();
    passTheGate(places);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(trace_->waitFor([](const Event& e) { return e.str("call") == "moveAppStoreJNI"; }, 1, 5))
        << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The start bar then starts a game whose frames run: the opening narration comes 2 s into the opening,
    // and a tap on the opening starts play.
    ASSERT_TRUE(pressUntil(places.startBar, [](const Event& e) {
        return e.str("to") == "GameHabitCharacter";
    })) << trace_->tail();
    ASSERT_TRUE(trace_->waitFor([](const Event& e) { return isPlay(e, "game5_0_en/narr_op.mp3"); }, 1, 15))
        << "after the store button the game's frames no longer run" << trace_->tail();
    EXPECT_TRUE(pressUntil(
        kOpeningPicture, [](const Event& e) { return isMusic(e, "sound/play0.mp3"); }, 2.5))
        << trace_->tail();
}

// Pixels of the hint hand's skin colour in a window rectangle (pixels, y down).
int handPixels(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = shot.at(x, y);
            count += std::abs(p[0] - 255) <= 8 && std::abs(p[1] - 236) <= 8 && std::abs(p[2] - 214) <= 8;
        }
    return count;
}

bool isLog(const Event& e, const std::string& text) {
    return e.str("ev") == "log" && e.str("text") == text;
}

// A child who does not know what to do waits: the opening, then the sleeping character, each show a hand
// on what to touch after 7 s with the line heard again; a touch anywhere takes the hand away at once.
TEST_F(RealWindowTest, AChildWhoWaitsIsShownWhatToTouchAndATouchTakesTheHandAway) {
    const Places places = rehearsePlaces();
    ASSERT_FALSE(HasFailure());
    launchGame();
    ASSERT_FALSE(HasFailure());
    enterTheGame(places);
    ASSERT_FALSE(HasFailure());

    // Where the hand shows: from the fingertip on the target down and to the right, in window pixels.
    auto handArea = [](const Point& target) {
        const int x = static_cast<int>(target.x), y = static_cast<int>(kDesignHeight - target.y);
        return std::array<int, 4>{x - 40, y + 10, x + 90, y + 150};
    };
    auto pixelsAt = [&](const Point& target) {
        const std::optional<Screenshot> shot = screenshot();
        EXPECT_TRUE(shot) << "no screenshot of the window";
        const auto a = handArea(target);
        return shot ? handPixels(*shot, a[0], a[1], a[2], a[3]) : -1;
    };

    // The opening: its narration, then 7 s without a touch.
    ASSERT_TRUE(trace_->waitFor([](const Event& e) { return isPlay(e, "game5_0_en/narr_op.mp3"); }))
        << trace_->tail();
    const int openingBefore = pixelsAt(kOpeningPicture);
    ASSERT_TRUE(
        trace_->waitFor([](const Event& e) { return isLog(e, "IdleHint: opening, hint 1 of 3"); }, 1, 15))
        << trace_->tail();
    EXPECT_EQ(trace_->count([](const Event& e) { return isPlay(e, "game5_0_en/narr_op.mp3"); }), 2)
        << "the hint did not say the opening's line again";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int openingHint = pixelsAt(kOpeningPicture);
    EXPECT_GT(openingHint, openingBefore + 1500) << "no hand over the opening picture";
    // The tap the hand asks for removes it and starts play.
    ASSERT_TRUE(pressUntil(
        kOpeningPicture, [](const Event& e) { return isMusic(e, "sound/play0.mp3"); }, 2.5))
        << trace_->tail();
    EXPECT_EQ(trace_->count([](const Event& e) {
        return isLog(e, "IdleHint: opening, the hint is removed by a touch");
    }),
              1);

    // The sleeping character: its line, then 7 s without a touch.
    ASSERT_TRUE(trace_->waitFor([](const Event& e) { return isPlay(e, "game5_0_en/narr_01.mp3"); }))
        << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int wakeBefore = pixelsAt(kIntroCharacter);
    ASSERT_TRUE(
        trace_->waitFor([](const Event& e) { return isLog(e, "IdleHint: wake, hint 1 of 3"); }, 1, 15))
        << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int wakeHint = pixelsAt(kIntroCharacter);
    EXPECT_GT(wakeHint, wakeBefore + 1500) << "no hand over the sleeping character";
    // A touch on the floor beside the character takes the hand away at once.
    press({150, 120});
    ASSERT_TRUE(trace_->waitFor(
        [](const Event& e) { return isLog(e, "IdleHint: wake, the hint is removed by a touch"); }, 1, 5))
        << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(pixelsAt(kIntroCharacter), wakeBefore + 150) << "the hand stayed after the touch";
}

// The parental gate in the window, before an event's page: closed, nothing opens and the popup stays;
// passed, the page goes to the desktop's opener (a stand-in xdg-open here that notes what it was given).
TEST_F(RealWindowTest, TheGateClosedOpensNothingPassedCallsTheOpener) {
    const Places places = rehearsePlaces();
    ASSERT_FALSE(HasFailure());
    const std::string opened = dir_ + "opened.txt";
    {
        std::ofstream opener(dir_ + "no-browser/xdg-open");
        opener << "#!/bin/sh\necho \"$1\" >> '" << opened << "'\n";
    }
    fs::permissions(dir_ + "no-browser/xdg-open", fs::perms::owner_all);
    launchGame();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(trace_->waitFor([](const Event& e) {
        return isRequest(e, "/advertise/event", "Brushing sticker event&");
    })) << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    // A child presses the event's button and meets the gate, then closes it.
    ASSERT_TRUE(pressUntil(places.event1Button, [](const Event& e) { return isGate(e, "show"); }))
        << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(pressUntil(places.gateClose, [](const Event& e) { return isGate(e, "close"); }))
        << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(trace_->count([](const Event& e) { return e.str("ev") == "host"; }), 0);
    EXPECT_FALSE(fs::exists(opened)) << "a page was opened although the gate was closed";

    // The popup is still there: the button brings the gate again, and a grown-up passes it.
    ASSERT_TRUE(pressUntil(places.event1Button, [](const Event& e) { return isGate(e, "show"); }))
        << trace_->tail();
    passTheGate(places);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(trace_->waitFor([](const Event& e) { return isGate(e, "pass"); }, 1, 5)) << trace_->tail();
    ASSERT_TRUE(trace_->waitFor([](const Event& e) { return e.str("call") == "moveWebView"; }, 1, 5))
        << trace_->tail();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string page;
    while (page.empty() && Clock::now() < deadline) {
        std::ifstream in(opened);
        std::getline(in, page);
        if (page.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string link =
        trace_->lastStr([](const Event& e) { return e.str("call") == "moveWebView"; }, "arg");
    EXPECT_EQ(link.rfind(service_.baseUrl() + "/pages/", 0), 0u) << link;
    EXPECT_EQ(page, link) << "the opener was not given the event's page";
}

// A quick double click on an event's button (without the gate, as a publisher who gates on the platform
// side ships it): the first opens the page and closes the popup, the second reaches nothing, so the start
// bar beneath does not start the game.
TEST_F(RealWindowTest, ADoubleTapOnAnEventButtonStartsNoGame) {
    const Places places = rehearsePlaces();
    ASSERT_FALSE(HasFailure());
    extraFlags_ = {"--set", "parental_gate=bool:false"};
    launchGame();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(trace_->waitFor([](const Event& e) {
        return isRequest(e, "/advertise/event", "Brushing sticker event&");
    })) << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::vector<std::string> twice = at(places.event1Button);
    twice.insert(twice.end(), {"click", "--repeat", "2", "--delay", "100", "1"});
    x(twice);
    ASSERT_TRUE(trace_->waitFor([](const Event& e) { return e.str("call") == "moveWebView"; }, 1, 5))
        << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(trace_->count([](const Event& e) { return e.str("to") == "GameHabitCharacter"; }), 0)
        << "the second click fell through to the start bar" << trace_->tail();
    EXPECT_EQ(trace_->count([](const Event& e) { return e.str("call") == "moveWebView"; }), 1);
}

TEST_F(RealWindowTest, AfterAnEventPageTheNextEventComesWhenTheWindowHasItsFocusBack) {
    const std::string xlogo = findProgram("xlogo"), xprop = findProgram("xprop");
    ASSERT_FALSE(xlogo.empty()) << "xlogo is missing (scripts/install-deps installs x11-apps)";
    ASSERT_FALSE(xprop.empty()) << "xprop is missing (scripts/install-deps installs x11-utils)";
    const Places places = rehearsePlaces();
    ASSERT_FALSE(HasFailure());
    // The browser: a stand-in xdg-open that notes each address. The first page stays open until the test
    // closes it (the child reads it); later ones return at once (a browser that was running already).
    const std::string browser = dir_ + "browser/", opened = dir_ + "opened.txt", close = dir_ + "close";
    fs::create_directories(browser);
    std::ofstream(browser + "xdg-open")
        << "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$1\" >>'" << opened << "'\n[ -e '" << dir_
        << "first' ] && exit 0\n: >'" << dir_ << "first'\nfor i in $(seq 600); do [ -e '" << close
        << "' ] && exit 0; sleep 0.05; done\n";
    fs::permissions(browser + "xdg-open", fs::perms::owner_all);
    // The gate before each page has its own test; here the pages open at the button.
    extraFlags_ = {"--set", "parental_gate=bool:false"};
    launchGame(browser);
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(runCapture({xprop, "-id", window_, "_NET_WM_ICON"}, xEnvironment()).find("Icon (64 x 64)"),
              std::string::npos)
        << "the window shows no icon";

    auto pageCalls = [](const Event& e) { return e.str("call") == "moveWebView"; };
    auto secondEvent = [](const Event& e) { // its show report (its page's click is reported too)
        return isRequest(e, "/advertise/event", "New character news") &&
               isRequest(e, "/advertise/event", "type=show");
    };
    auto promotion = [](const Event& e) { return isRequest(e, "/advertise/show", "popup=1"); };
    auto background = [](const Event& e) { return e.str("ev") == "effects" && e.str("op") == "pauseAll"; };
    auto foreground = [](const Event& e) { return e.str("ev") == "effects" && e.str("op") == "resumeAll"; };
    ASSERT_TRUE(trace_->waitFor([](const Event& e) {
        return isRequest(e, "/advertise/event", "Brushing sticker event&");
    })) << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(pressUntil(places.event1Button, pageCalls)) << trace_->tail();
    for (int i = 0; i < 600 && !fs::exists(opened); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(opened)) << "the page's opener never ran";

    // The page's window takes the focus: the game goes to the background, and offers nothing while the
    // child is on the page.
    pid_t page = spawn({xlogo, "-name", "habit-page"}, xEnvironment());
    std::string pageWindow;
    for (int i = 0; i < 600 && pageWindow.empty(); ++i) {
        std::istringstream ids(x({"search", "--onlyvisible", "--classname", "habit-page"}));
        ids >> pageWindow;
        if (pageWindow.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(pageWindow.empty()) << "the page's window did not appear";
    x({"windowfocus", "--sync", pageWindow});
    ASSERT_TRUE(trace_->waitFor(background)) << trace_->tail();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(trace_->count(secondEvent), 0) << "the next event came while the page had the focus";

    // Back in the game's window (the page still open): the next event pops up.
    x({"windowfocus", "--sync", window_});
    ASSERT_TRUE(trace_->waitFor(foreground)) << trace_->tail();
    EXPECT_TRUE(trace_->waitFor(secondEvent)) << "no next event after the focus came back" << trace_->tail();
    std::ofstream(close) << "";
    stop(page);

    // The second event's page: its opener returns at once and the focus never leaves the game's window,
    // so the menu goes on to the promotion at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(pressUntil(places.event2Button, pageCalls)) << trace_->tail();
    EXPECT_TRUE(trace_->waitFor(promotion)) << "no promotion after the second page" << trace_->tail();
    EXPECT_EQ(trace_->count(background), 1) << "the focus left the window";
    EXPECT_EQ(trace_->count(secondEvent), 1);
}

} // namespace
