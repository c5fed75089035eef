// The committed sounds are levelled so that the game's busiest mix never clips. The mixer adds every sound
// that plays at once (music, looping effects, one-shot effects, narration) at its volume and clips the sum
// at full scale. Whatever way the peaks of the sounds that play together line up, the mix stays below full
// scale when the sum of their peaks (each times its volume) does. Which sounds play together is taken from
// real play: the built-in player's rounds in both languages, traced, against the sample service.
#include "sample-service/SampleService.hpp"
#include "support/Program.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One sound file as the game's mixer plays it: decoded to the mixer's format by SDL_mixer itself.
struct Decoded {
    double peak = 0; // largest sample magnitude, 1.0 = full scale
    double seconds = 0;
};

class SoundLevelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No sound card is needed to decode: the dummy driver takes the mixer's output.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        opened_ = SDL_Init(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) == 0;
    }
    static void TearDownTestSuite() {
        if (opened_)
            Mix_CloseAudio();
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_TRUE(opened_) << Mix_GetError();
        std::string pattern = (fs::temp_directory_path() / "habitsound-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    const Decoded& decoded(const std::string& file) {
        auto found = cache_.find(file);
        if (found != cache_.end())
            return found->second;
        Decoded d;
        const std::string path = std::string(HABIT_ASSETS_DIR) + "/" + file;
        if (Mix_Chunk* chunk = Mix_LoadWAV(path.c_str())) {
            const auto* samples = reinterpret_cast<const std::int16_t*>(chunk->abuf);
            const std::size_t count = chunk->alen / sizeof(std::int16_t);
            int largest = 0;
            for (std::size_t i = 0; i < count; ++i)
                largest = std::max(largest, std::abs(static_cast<int>(samples[i])));
            d.peak = largest / 32768.0;
            d.seconds = static_cast<double>(count) / 2 / 44100;
            Mix_FreeChunk(chunk);
        } else {
            ADD_FAILURE() << "cannot decode " << file << ": " << Mix_GetError();
        }
        return cache_.emplace(file, d).first->second;
    }

    // The traced play of `rounds` rounds by the built-in player in one language.
    std::vector<std::string> autoplayTrace(int korean, int rounds) {
        SampleService service;
        service.setDataDir(SampleService::dataDirBelow(HABIT_ASSETS_DIR));
        EXPECT_TRUE(service.start(0)) << service.lastError();
        const std::string trace = dir_ + "trace" + std::to_string(korean) + ".jsonl";
        const int status =
            test::runProgram({"--headless", "--autoplay", std::to_string(rounds), "--service",
                              service.baseUrl(), "--data-dir", dir_ + "data" + std::to_string(korean),
                              "--set", "is_korean=int:" + std::to_string(korean), "--trace", trace});
        service.stop();
        EXPECT_EQ(status, 0);
        std::vector<std::string> lines;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    struct Loudest {
        double sum = 0;
        double time = 0;
        std::string what;
    };
    // Replays the trace's sound calls on a timeline and finds the moment whose sounds add up the most.
    Loudest busiestMoment(const std::vector<std::string>& lines) {
        struct Playing {
            std::string file;
            double end; // a loop plays until it is stopped
            double volume;
        };
        std::map<int, Playing> sounds;
        std::string music;
        double musicVolume = 1;
        Loudest loudest;
        for (const std::string& line : lines) {
            rapidjson::Document e;
            e.Parse(line.c_str());
            if (e.HasParseError() || !e.IsObject() || !e.HasMember("ev") || !e.HasMember("op"))
                continue;
            const std::string ev = e["ev"].GetString(), op = e["op"].GetString();
            const double t = e["t"].GetDouble();
            if (ev == "sound" && op == "play") {
                const std::string file = e["file"].GetString();
                const double end = e["loop"].GetBool() ? 1e9 : t + decoded(file).seconds;
                sounds[e["id"].GetInt()] = Playing{file, end, e["volume"].GetDouble()};
            } else if (ev == "sound" && op == "stop") {
                sounds.erase(e["id"].GetInt());
            } else if (ev == "sound" && op == "stopAll") {
                sounds.clear();
            } else if (ev == "music" && op == "play") {
                music = e["file"].GetString();
            } else if (ev == "music" && op == "stop") {
                music.clear();
            } else if (ev == "music" && op == "volume") {
                musicVolume = e["volume"].GetDouble();
            } else {
                continue; // paused sounds are counted as playing: they come back
            }
            std::erase_if(sounds, [t](const auto& entry) { return entry.second.end <= t; });
            double sum = 0;
            std::ostringstream what;
            for (const auto& [id, s] : sounds) {
                sum += decoded(s.file).peak * s.volume;
                what << " " << s.file << " (peak " << decoded(s.file).peak << " x " << s.volume << ")";
            }
            if (!music.empty()) {
                sum += decoded(music).peak * musicVolume;
                what << " music " << music << " (peak " << decoded(music).peak << " x " << musicVolume << ")";
            }
            if (sum > loudest.sum)
                loudest = Loudest{sum, t, what.str()};
        }
        return loudest;
    }

    std::string dir_;
    std::map<std::string, Decoded> cache_;
    static inline bool opened_ = false;
};

TEST_F(SoundLevelTest, TheBusiestMixOfTwoRoundsStaysBelowFullScale) {
    for (int korean : {0, 1}) {
        SCOPED_TRACE(korean ? "Korean" : "English");
        const std::vector<std::string> lines = autoplayTrace(korean, 2);
        ASSERT_GT(lines.size(), 100u);
        const Loudest loudest = busiestMoment(lines);
        EXPECT_GT(loudest.sum, 0.3) << "the rounds played (almost) nothing";
        EXPECT_LT(loudest.sum, 1.0) << "at " << loudest.time << " s:" << loudest.what;
    }
}

} // namespace
