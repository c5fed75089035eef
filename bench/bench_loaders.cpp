// What loading costs where it is felt: the files each scene reads as it opens (text tables, sprite sheets,
// the stage's layout, skeletons and their atlases), parsed into engine and system structures inside the
// update of the scene's first frame, as a share of the 1/60 s frame budget; each kind from bytes in memory
// (the parse alone, beside the raw pugixml / RapidJSON parse of the same bytes) and the whole scene through
// the file system. And the start-up answer's handling with 1,000 events and 1,000 promoted apps against a
// raw RapidJSON parse of its bytes.
#include "support/BenchProgram.hpp"
#include "support/Results.hpp"

#include "app/StringTable.hpp"
#include "app/Util.hpp"
#include "engine/assets/FileUtils.hpp"
#include "engine/assets/Settings.hpp"
#include "engine/assets/SpriteFrameCache.hpp"
#include "engine/assets/TextureCache.hpp"
#include "engine/base/Ref.hpp"
#include "engine/scene/SkeletonAtlas.hpp"
#include "engine/scene/SkeletonData.hpp"
#include "game/GameScene.hpp"
#include "net/CommonRPC.hpp"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kFrameBudgetMicros = 1e6 / 60;

std::string fileBytes(const std::string& assetName) {
    return engine::FileUtils::shared().getStringFromFile(
        engine::FileUtils::shared().fullPathForFilename(assetName));
}

std::vector<std::string> bytesOf(const std::vector<std::string>& files) {
    std::vector<std::string> bytes;
    for (const auto& f : files)
        bytes.push_back(fileBytes(f));
    return bytes;
}

// The files one scene reads as it opens, as the scenes name them: the main menu its two text tables, four
// sheets and the title character's brush; the game scene of the first autoplay round (stage 5, its first
// character) its text table, six sheets, the stage's layout file and the character's three skeletons.
struct SceneFiles {
    const char* name;
    std::vector<std::string> tables;
    std::vector<std::pair<std::string, std::string>> sheets; // plist, picture
    std::vector<std::string> layouts;
    std::vector<std::string> skeletons; // without extension: NAME.json and NAME.atlas
};

const SceneFiles kScenes[] = {
    {"main_menu",
     {"strings_theme.xml", "strings_theme_en.xml"},
     {{"img_icon.plist", "img_icon.png"},
      {"img_box.plist", "img_box.png"},
      {"data_item.plist", "data_item.png"},
      {"data_item2.plist", "data_item2.png"}},
     {},
     {"main/brush"}},
    {"game",
     {"strings_game_en.xml"},
     {{"img_box.plist", "img_box.png"},
      {"img_effect.plist", "img_effect.png"},
      {"img_icon.plist", "img_icon.png"},
      {"data_game.plist", "data_game.png"},
      {"game5_0/dabbin/data_item.plist", "game5_0/dabbin/data_item.png"},
      {"game5_0/dabbin/data_card.plist", "game5_0/dabbin/data_card.png"}},
     {"game5_0/strings.json"},
     {"game5_0/dabbin/habit_tooth_1_a", "game5_0/dabbin/habit_tooth_2_a", "game5_0/dabbin/habit_tooth_2_d"}},
};

// The game scene's own layout reader, reached through a subclass.
struct LayoutReader : GameScene {
    void read() { readLayout(); }
    void readFrom(const std::string& bytes) { readLayoutFrom(bytes.data(), bytes.size()); }
};

std::vector<std::string> withSuffix(const std::vector<std::string>& names, const char* suffix) {
    std::vector<std::string> out;
    for (const auto& n : names)
        out.push_back(n + suffix);
    return out;
}

// Pictures are in the texture cache before a sheet is read, as a scene's first sheet finds them after the
// first scene; a sheet's frames are dropped between iterations so each iteration reads every sheet again.
void preparePictures(const SceneFiles& scene) {
    for (const auto& sheet : scene.sheets)
        engine::TextureCache::shared().addImage(sheet.second);
}
void dropFrames(const SceneFiles& scene) {
    for (const auto& sheet : scene.sheets)
        engine::SpriteFrameCache::shared().removeSpriteFramesFromFile(sheet.first);
    engine::AutoreleasePool::shared().drain();
}

void tables(benchmark::State& state, const SceneFiles& scene) {
    const auto bytes = bytesOf(scene.tables);
    for (auto _ : state)
        for (const auto& b : bytes)
            benchmark::DoNotOptimize(parseStringTable(b.data(), b.size()).size());
}

void sheets(benchmark::State& state, const SceneFiles& scene) {
    preparePictures(scene);
    std::vector<std::string> bytes;
    for (const auto& sheet : scene.sheets)
        bytes.push_back(fileBytes(sheet.first));
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::shared();
    for (auto _ : state) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            frames.addSpriteFramesWithData(scene.sheets[i].first, bytes[i].data(), bytes[i].size(),
                                           scene.sheets[i].second);
        state.PauseTiming();
        dropFrames(scene);
        state.ResumeTiming();
    }
}

void layout(benchmark::State& state, const SceneFiles& scene) {
    const auto bytes = bytesOf(scene.layouts);
    LayoutReader reader;
    reader.visibleSize = engine::Size(1024, 614);
    for (auto _ : state)
        for (const auto& b : bytes) {
            reader.readFrom(b);
            benchmark::DoNotOptimize(reader.opText.size());
        }
}

void skeletons(benchmark::State& state, const SceneFiles& scene) {
    const auto bytes = bytesOf(withSuffix(scene.skeletons, ".json"));
    for (auto _ : state)
        for (const auto& b : bytes) {
            std::string error;
            benchmark::DoNotOptimize(engine::SkeletonData::parse(b, 1.0f, &error));
        }
}

void atlases(benchmark::State& state, const SceneFiles& scene) {
    const auto bytes = bytesOf(withSuffix(scene.skeletons, ".atlas"));
    for (auto _ : state)
        for (const auto& b : bytes) {
            std::string error;
            benchmark::DoNotOptimize(engine::SkeletonAtlas::parse(b, "", &error));
        }
}

void rawXml(benchmark::State& state, const std::vector<std::string>& files) {
    const auto bytes = bytesOf(files);
    for (auto _ : state)
        for (const auto& b : bytes) {
            pugi::xml_document doc;
            benchmark::DoNotOptimize(doc.load_buffer(b.data(), b.size()));
        }
}

void rawJson(benchmark::State& state, const std::vector<std::string>& files) {
    const auto bytes = bytesOf(files);
    for (auto _ : state)
        for (const auto& b : bytes) {
            rapidjson::Document doc;
            doc.Parse(b.data(), b.size());
            benchmark::DoNotOptimize(doc.IsObject());
        }
}

void sheetsRaw(benchmark::State& state, const SceneFiles& scene) {
    std::vector<std::string> plists;
    for (const auto& sheet : scene.sheets)
        plists.push_back(sheet.first);
    rawXml(state, plists);
}

void skeletonsRaw(benchmark::State& state, const SceneFiles& scene) {
    rawJson(state, withSuffix(scene.skeletons, ".json"));
}

// The whole scene's files as the scene reads them: each file found and read through the engine's file
// access, then parsed.
void throughFiles(benchmark::State& state, const SceneFiles& scene) {
    preparePictures(scene);
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::shared();
    engine::FileUtils& fs = engine::FileUtils::shared();
    LayoutReader reader;
    reader.baseFolder = "game5_0/";
    reader.visibleSize = engine::Size(1024, 614);
    for (auto _ : state) {
        for (const auto& f : scene.tables)
            benchmark::DoNotOptimize(loadStringTable(f).size());
        for (const auto& [plist, png] : scene.sheets)
            frames.addSpriteFramesWithFile(plist, png);
        if (!scene.layouts.empty()) {
            reader.read();
            benchmark::DoNotOptimize(reader.opText.size());
        }
        for (const auto& s : scene.skeletons) {
            std::string error;
            benchmark::DoNotOptimize(engine::SkeletonData::parse(
                fs.getStringFromFile(fs.fullPathForFilename(s + ".json")), 1.0f, &error));
            benchmark::DoNotOptimize(engine::SkeletonAtlas::parse(
                fs.getStringFromFile(fs.fullPathForFilename(s + ".atlas")), "", &error));
        }
        state.PauseTiming();
        dropFrames(scene);
        state.ResumeTiming();
    }
}

// A start-up answer with `count` events and `count` promoted apps, whose pictures are already cached.
std::string bigStartupAnswer(int count, const std::string& cacheDir) {
    std::string json =
        "{\"popup_period\":24,\"review_period\":3,\"time\":1767225600000,"
        "\"status_info\":{\"version_code\":1,\"active\":1,\"use_banner\":0,\"use_interstitial\":0,"
        "\"language\":\"en\"},\"youtube_info\":{\"link\":\"http://127.0.0.1:1/pages/video_en\","
        "\"img\":\"http://127.0.0.1:1/pictures/youtube.png\"},\"more_info\":{\"package\":"
        "\"com.example.more\",\"icon\":\"http://127.0.0.1:1/pictures/more_apps.png\","
        "\"view_order\":1,\"apple_id\":\"1000000\"},\"event_info\":[";
    std::vector<std::string> pictures = {"youtube.png", "more_apps.png"};
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        json += (i ? "," : "") + std::string("{\"tbl_key\":\"") + n + "\",\"event_name\":\"Event number " +
                n + "\",\"interval\":86400000,\"event_link\":\"http://127.0.0.1:1/pages/event_" + n +
                "\",\"img_url\":\"http://127.0.0.1:1/pictures/event_" + n +
                ".png\",\"btn_text\":\"See more\",\"fix_date\":" + std::to_string(100 + i) + "}";
        pictures.push_back("event_" + n + ".png");
    }
    json += "],\"popup_list\":[";
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        json += (i ? "," : "") + std::string("{\"view_order\":") + n + ",\"package\":\"com.example.app" + n +
                "\",\"apple_id\":\"" + std::to_string(2000000 + i) + "\",\"img_text\":\"Promoted app " + n +
                "\",\"img_url\":\"http://127.0.0.1:1/pictures/\",\"img\":\"app_" + n +
                ".png\",\"fix_date\":" + std::to_string(5000 + i) + "}";
        pictures.push_back("app_" + n + ".png");
    }
    json += "]}";
    for (const auto& p : pictures)
        std::ofstream(cacheDir + p) << "x";
    return json;
}

std::string g_answer;

// The whole handler: the handling and the download step, which finds each of the 2,002 pictures in the
// cache with one existence check (file system calls, which no parse can be compared with).
void startupWithDownloadStep(benchmark::State& state) {
    CommonRPC* rpc = CommonRPC::getInstance();
    for (auto _ : state) {
        rpc->resultCallback = [](bool) {};
        rpc->handleInitAnswer(g_answer);
        benchmark::DoNotOptimize(Util::shared()->popupInfos.size());
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double threadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

template <typename Work> double cpuMicrosOf(Work&& work) {
    const double start = threadCpuMicros();
    work();
    return threadCpuMicros() - start;
}

// The start-up answer's handling proper (parse, filter, records and the picture queue, which the download
// step then works off) against a raw parse of the same body, in pairs: each pair runs one of each back to
// back, in turned order, on the thread's CPU clock, so a change in the machine's speed (its other users, the
// clock rate) hits both halves of a pair alike. Rounds of a benchmark each, one after the other, gave ratios
// from 1.6 to 2.4 for the same binary. Medians of the pairs: the ratio and each half in microseconds.
struct StartupPairs {
    double ratio = 0, engineMicros = 0, rawMicros = 0;
};
StartupPairs measureStartupPairs(int pairs) {
    CommonRPC* rpc = CommonRPC::getInstance();
    const auto engine = [&] { benchmark::DoNotOptimize(rpc->readInitAnswer(g_answer)); };
    const auto raw = [&] {
        rapidjson::Document doc;
        doc.Parse(g_answer.data(), g_answer.size());
        benchmark::DoNotOptimize(doc.IsObject());
    };
    std::vector<double> ratios, engineTimes, rawTimes;
    for (int i = -pairs / 10; i < pairs; ++i) { // the first tenth warms up, uncounted
        rpc->imageQueue.clear();
        double engineTime, rawTime;
        if (i % 2 == 0) {
            engineTime = cpuMicrosOf(engine);
            rawTime = cpuMicrosOf(raw);
        } else {
            rawTime = cpuMicrosOf(raw);
            engineTime = cpuMicrosOf(engine);
        }
        if (i < 0 || rawTime <= 0)
            continue;
        ratios.push_back(engineTime / rawTime);
        engineTimes.push_back(engineTime);
        rawTimes.push_back(rawTime);
    }
    rpc->imageQueue.clear();
    return {median(ratios), median(engineTimes), median(rawTimes)};
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string dataDir = bench::setUpEngineFiles();
    g_answer = bigStartupAnswer(1000, dataDir);

    // Every measurement runs in a few rounds, one after the other in each round, so a change in the
    // machine's load hits all of them alike; a figure is the median of its rounds. The start-up answer's
    // ratio is measured in pairs of its own (measureStartupPairs).
    using Body = std::function<void(benchmark::State&, const SceneFiles&)>;
    const std::pair<const char*, Body> kinds[] = {{"tables", tables},
                                                  {"sheets", sheets},
                                                  {"layout", layout},
                                                  {"skeletons", skeletons},
                                                  {"atlases", atlases},
                                                  {"sheets_raw", sheetsRaw},
                                                  {"skeletons_raw", skeletonsRaw},
                                                  {"through_files", throughFiles}};
    constexpr int kSceneRounds = 3;
    const auto roundName = [](const std::string& what, int round) {
        return what + "/" + std::to_string(round);
    };
    for (int round = 1; round <= kSceneRounds; ++round)
        for (const SceneFiles& scene : kScenes)
            for (const auto& [kind, body] : kinds)
                benchmark::RegisterBenchmark(roundName(std::string(scene.name) + "/" + kind, round).c_str(),
                                             [&scene, body = body](benchmark::State& s) { body(s, scene); })
                    ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("startup/with_download_step", startupWithDownloadStep)
        ->Unit(benchmark::kMicrosecond);
    bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto medianMicros = [&](const std::string& what) {
        std::vector<double> rounds;
        for (int round = 1; round <= kSceneRounds; ++round)
            rounds.push_back(reporter.cpuMicros(roundName(what, round)));
        return median(rounds);
    };
    // Per scene: each kind in milliseconds, the parse of all its files (from memory) and the same through
    // the file system as shares of the frame budget; the worst scene of each.
    double worstParsed = 0, worstWithFiles = 0;
    for (const SceneFiles& scene : kScenes) {
        const std::string prefix = std::string("scene_load_ms.") + scene.name + ".";
        double parsed = 0;
        for (const auto& [kind, body] : kinds) {
            const double micros = medianMicros(std::string(scene.name) + "/" + kind);
            bench::printResult(prefix + kind, micros / 1000);
            const std::string k = kind;
            if (k != "through_files" && k.find("_raw") == std::string::npos)
                parsed += micros;
        }
        bench::printResult(prefix + "parsed", parsed / 1000);
        const double withFiles = medianMicros(std::string(scene.name) + "/through_files");
        bench::printResult(std::string("scene_load_x_budget.") + scene.name, parsed / kFrameBudgetMicros);
        bench::printResult(std::string("scene_load_with_files_x_budget.") + scene.name,
                           withFiles / kFrameBudgetMicros);
        worstParsed = std::max(worstParsed, parsed / kFrameBudgetMicros);
        worstWithFiles = std::max(worstWithFiles, withFiles / kFrameBudgetMicros);
    }
    bench::printResult("scene_load_x_budget", worstParsed);
    bench::printResult("scene_load_with_files_x_budget", worstWithFiles);

    // The start-up answer's handling proper against the raw parse; and the whole handler, with the download
    // step's 2,002 cache checks, against the pairs' raw parse.
    const StartupPairs startup = measureStartupPairs(600);
    bench::printResult("startup_ratio", startup.ratio);
    bench::printResult("startup_engine_us", startup.engineMicros);
    bench::printResult("startup_raw_us", startup.rawMicros);
    bench::printResult(
        "startup_ratio_with_download_step",
        startup.rawMicros > 0 ? reporter.cpuMicros("startup/with_download_step") / startup.rawMicros : 0);
    bench::removeDirectory(dataDir);
    return 0;
}
