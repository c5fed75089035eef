// The program is killed (SIGKILL) at random moments while it flushes settings and while it downloads
// pictures, 200 times each, in parallel lanes of their own folders. After every kill the settings file loads
// as exactly the old state or a state the program had reached (never damaged), and every picture in the cache
// is complete.

#include "HostileServer.hpp"
#include "ProgramRunner.hpp"

#include "engine/assets/Settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

namespace reliability {
namespace {

namespace fs = std::filesystem;

constexpr int kLanes = 8;
constexpr int kAttemptsPerLane = 25; // 200 kills in all

struct Tally {
    std::mutex mutex;
    std::vector<std::string> failures;
    int killedRunning = 0;
    int leftoverTemporaries = 0;
    int partialRuns = 0; // kills that left some but not all pictures: they landed amid the downloads
    void fail(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(what);
    }
};

// The store is one process-wide object: lanes take turns reading their file with it.
std::mutex storeMutex;

// Loads `path`; false when the store found it damaged (it keeps a ".bad" copy then).
bool loadCleanly(const std::string& path, std::array<int, 3>& state, const std::array<const char*, 3>& keys) {
    std::lock_guard<std::mutex> lock(storeMutex);
    fs::remove(path + ".bad");
    engine::Settings& store = engine::Settings::shared();
    store.load(path);
    const bool clean = !fs::exists(path + ".bad");
    for (std::size_t k = 0; k < keys.size(); ++k)
        state[k] = store.getIntegerForKey(keys[k], -1);
    store.clear();
    return clean;
}

std::string payloadOf(int generation) {
    return "g" + std::to_string(generation) + std::string(100000, static_cast<char>('a' + generation % 26));
}

// How long an undisturbed run takes here (sanitizer builds are slower), so kills spread over all of it. The
// fastest of a few runs: one slowed by a busy machine would send most kills after the program has ended.
double measureRun(const std::vector<std::string>& arguments, int runs = 1) {
    double fastest = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        waitProgram(startProgram(arguments), 60);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fastest = run == 0 ? seconds : std::min(fastest, seconds);
    }
    return fastest;
}

void killAt(pid_t pid, double seconds, Tally& tally) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    if (killProgram(pid)) {
        std::lock_guard<std::mutex> lock(tally.mutex);
        ++tally.killedRunning;
    }
}

class KillSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A process kill loses nothing from the page cache, so memory-backed folders prove the same and keep
        // the many fsyncs cheap.
        std::string pattern =
            fs::exists("/dev/shm") ? "/dev/shm/habit-kill-XXXXXX" : "/tmp/habit-kill-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

TEST_F(KillSafetyTest, SettingsFlushesKilledAnywhereLeaveTheOldOrAReachedState) {
    // Each run writes three keys, flushing after each: gen, then a 100 kB payload naming gen, then gen2.
    const std::array<const char*, 3> keys = {"gen", "payloadGen", "gen2"};
    auto argumentsFor = [](const std::string& dir, int generation) {
        return std::vector<std::string>{"--headless",
                                        "--data-dir",
                                        dir,
                                        "--until",
                                        "0.05",
                                        "--set",
                                        "gen=int:" + std::to_string(generation),
                                        "--set",
                                        "payload=string:" + payloadOf(generation),
                                        "--set",
                                        "payloadGen=int:" + std::to_string(generation),
                                        "--set",
                                        "gen2=int:" + std::to_string(generation)};
    };
    const double runSeconds = measureRun(argumentsFor(root_ + "/probe", 1), 3);
    Tally tally;
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < kLanes; ++lane) {
        lanes.emplace_back([&, lane] {
            const std::string dir = root_ + "/lane" + std::to_string(lane);
            const std::string path = dir + "/settings.json";
            std::mt19937 random(1000 + lane);
            std::uniform_real_distribution<double> moment(0, runSeconds);
            std::array<int, 3> old = {-1, -1, -1};
            for (int generation = 1; generation <= kAttemptsPerLane; ++generation) {
                killAt(startProgram(argumentsFor(dir, generation)), moment(random), tally);
                std::array<int, 3> now{};
                const std::string where =
                    "lane " + std::to_string(lane) + " run " + std::to_string(generation);
                if (!loadCleanly(path, now, keys)) {
                    tally.fail(where + ": the settings file was damaged");
                    return;
                }
                // The keys are written in order: some leading keys carry the new generation, the rest the
                // old.
                std::size_t written = 0;
                while (written < keys.size() && now[written] == generation)
                    ++written;
                for (std::size_t k = written; k < keys.size(); ++k)
                    if (now[k] != old[k])
                        tally.fail(where + ": key " + keys[k] + " is " + std::to_string(now[k]) +
                                   ", neither " + std::to_string(old[k]) + " nor " +
                                   std::to_string(generation));
                old = now;
            }
        });
    }
    for (std::thread& lane : lanes)
        lane.join();
    for (const std::string& failure : tally.failures)
        ADD_FAILURE() << failure;
    std::cout << "settings: " << kLanes * kAttemptsPerLane << " kills, " << tally.killedRunning
              << " while running (run " << runSeconds << " s)\n";
    // Most kills must land while the program runs, or the test proves nothing.
    EXPECT_GE(tally.killedRunning, kLanes * kAttemptsPerLane / 2);
}

TEST_F(KillSafetyTest, PictureDownloadsKilledAnywhereLeaveOnlyCompletePictures) {
    HostileServer server;
    const std::string picture = pngLikeBytes(200000, 42);
    server.setPicture(picture);
    server.setPictureSlices(8, 1000);
    std::string events;
    for (int i = 0; i < 6; ++i)
        events += std::string(i ? "," : "") + R"({"tbl_key":"k)" + std::to_string(i) +
                  R"(","event_name":"e","event_link":"http://127.0.0.1/","btn_text":"b","img_url":")" +
                  server.url("/pics/p" + std::to_string(i) + ".png") + "\"}";
    server.setAnswer(R"({"time":1,"status_info":{"version_code":1,"active":1},"event_info":[)" + events +
                     "]}");
    auto argumentsFor = [&](const std::string& dir) {
        return std::vector<std::string>{
            "--headless", "--data-dir",  dir, "--until", "4.5", "--set", "isCheckPrivacy=bool:true",
            "--service",  server.url("")};
    };
    const std::string probe = root_ + "/probe";
    const auto started = std::chrono::steady_clock::now();
    const double runSeconds = measureRun(argumentsFor(probe));
    // Kills land between the start-up request and the end of the run, where the downloads happen.
    const double requestAt = std::chrono::duration<double>(server.firstAccept() - started).count();
    const double picturesDoneAt = std::chrono::duration<double>(server.lastPictureSent() - started).count();
    // The undisturbed run fetched every picture completely.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(readFile(probe + "/p" + std::to_string(i) + ".png") == picture) << "picture " << i;

    Tally tally;
    std::vector<std::thread> lanes;
    const std::array<const char*, 3> noKeys = {"gen", "gen", "gen"};
    for (int lane = 0; lane < kLanes; ++lane) {
        lanes.emplace_back([&, lane] {
            const std::string dir = root_ + "/lane" + std::to_string(lane);
            std::mt19937 random(2000 + lane);
            std::uniform_real_distribution<double> moment(requestAt * 0.9, picturesDoneAt * 1.1);
            for (int attempt = 1; attempt <= kAttemptsPerLane; ++attempt) {
                killAt(startProgram(argumentsFor(dir)), moment(random), tally);
                const std::string where = "lane " + std::to_string(lane) + " run " + std::to_string(attempt);
                std::array<int, 3> ignored{};
                if (fs::exists(dir + "/settings.json") &&
                    !loadCleanly(dir + "/settings.json", ignored, noKeys))
                    tally.fail(where + ": the settings file was damaged");
                int pictures = 0;
                std::error_code missing; // a kill before the folder was made leaves none
                for (const auto& entry : fs::directory_iterator(dir, missing)) {
                    const std::string name = entry.path().filename().string();
                    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
                        ++pictures;
                        if (readFile(entry.path().string()) != picture)
                            tally.fail(where + ": " + name + " is incomplete");
                        // Downloaded again by the next run.
                        fs::remove(entry.path());
                    } else if (name.find(".tmp.") != std::string::npos) {
                        std::lock_guard<std::mutex> lock(tally.mutex);
                        ++tally.leftoverTemporaries;
                        fs::remove(entry.path());
                    }
                }
                if (pictures > 0 && pictures < 6) {
                    std::lock_guard<std::mutex> lock(tally.mutex);
                    ++tally.partialRuns;
                }
            }
        });
    }
    for (std::thread& lane : lanes)
        lane.join();
    for (const std::string& failure : tally.failures)
        ADD_FAILURE() << failure;
    std::cout << "pictures: " << kLanes * kAttemptsPerLane << " kills, " << tally.killedRunning
              << " while running (run " << runSeconds << " s, start-up request at " << requestAt
              << " s, pictures done at " << picturesDoneAt << " s), " << tally.leftoverTemporaries
              << " unfinished temporary files left by kills, " << tally.partialRuns
              << " kills amid the downloads\n";
    EXPECT_GE(tally.killedRunning, kLanes * kAttemptsPerLane / 2);
}

} // namespace
} // namespace reliability
