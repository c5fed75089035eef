// Loading the files of a scene into engine and system structures, each against the raw parse of the same
// bytes (pugixml load_buffer, RapidJSON Parse) in the same run; and the start-up answer's handling with
// 1,000 events and 1,000 promoted apps against a raw RapidJSON parse of its bytes.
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
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string fileBytes(const std::string& assetName) {
    return engine::FileUtils::shared().getStringFromFile(
        engine::FileUtils::shared().fullPathForFilename(assetName));
}

const std::vector<std::string> kTables = {"strings_theme.xml", "strings_theme_en.xml", "strings_game.xml",
                                          "strings_game_en.xml"};
// The sheets of the main scene, the game scene and one stage, with their pictures.
const std::vector<std::pair<std::string, std::string>> kSheets = {
    {"img_icon.plist", "img_icon.png"},
    {"img_box.plist", "img_box.png"},
    {"data_item.plist", "data_item.png"},
    {"data_item2.plist", "data_item2.png"},
    {"img_effect.plist", "img_effect.png"},
    {"game5_0/dunka/data_item.plist", "game5_0/dunka/data_item.png"},
    {"game5_0/dunka/data_card.plist", "game5_0/dunka/data_card.png"}};
const std::vector<std::string> kSkeletons = {"main/brush", "game5_0/dunka/habit_tooth_1_b",
                                             "game5_0/dunka/habit_tooth_2_b",
                                             "game5_0/dunka/habit_tooth_2_d"};

void rawXml(benchmark::State& state, const std::vector<std::string>& files) {
    std::vector<std::string> bytes;
    for (const auto& f : files)
        bytes.push_back(fileBytes(f));
    for (auto _ : state) {
        for (const auto& b : bytes) {
            pugi::xml_document doc;
            benchmark::DoNotOptimize(doc.load_buffer(b.data(), b.size()));
        }
    }
}

void rawJson(benchmark::State& state, const std::vector<std::string>& files) {
    std::vector<std::string> bytes;
    for (const auto& f : files)
        bytes.push_back(fileBytes(f));
    for (auto _ : state) {
        for (const auto& b : bytes) {
            rapidjson::Document doc;
            doc.Parse(b.data(), b.size());
            benchmark::DoNotOptimize(doc.IsObject());
        }
    }
}

// Reading the same files through the engine's file access only: subtracted from the loaders, so a loader is
// compared with the raw parse on equal terms (a few system calls per file cost more than parsing a small
// table, and no parser can win that back).
void fileReads(benchmark::State& state, const std::vector<std::string>& files) {
    engine::FileUtils& fs = engine::FileUtils::shared();
    for (auto _ : state)
        for (const auto& f : files)
            benchmark::DoNotOptimize(fs.getDataFromFile(fs.fullPathForFilename(f)).size());
}
std::vector<std::string> sheetFiles() {
    std::vector<std::string> plists;
    for (const auto& sheet : kSheets)
        plists.push_back(sheet.first);
    return plists;
}
void BM_TablesIo(benchmark::State& state) {
    fileReads(state, kTables);
}
void BM_SheetsIo(benchmark::State& state) {
    fileReads(state, sheetFiles());
}
void BM_LayoutIo(benchmark::State& state) {
    fileReads(state, {"game5_0/strings.json"});
}
void BM_NoIo(benchmark::State& state) {
    for (auto _ : state)
        benchmark::ClobberMemory();
}

void BM_TablesEngine(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& f : kTables)
            benchmark::DoNotOptimize(loadStringTable(f).size());
}
// The same tables parsed from bytes already in memory: the reader itself, without the file system.
void BM_TablesFromMemory(benchmark::State& state) {
    std::vector<std::string> bytes;
    for (const auto& f : kTables)
        bytes.push_back(fileBytes(f));
    for (auto _ : state)
        for (const auto& b : bytes)
            benchmark::DoNotOptimize(parseStringTable(b.data(), b.size()).size());
}
void BM_TablesRaw(benchmark::State& state) {
    rawXml(state, kTables);
}

void BM_SheetsEngine(benchmark::State& state) {
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::shared();
    for (const auto& [plist, png] : kSheets)
        engine::TextureCache::shared().addImage(png); // pictures are decoded once, as a scene finds them
    for (auto _ : state) {
        for (const auto& [plist, png] : kSheets)
            frames.addSpriteFramesWithFile(plist, png);
        state.PauseTiming();
        for (const auto& [plist, png] : kSheets)
            frames.removeSpriteFramesFromFile(plist);
        engine::AutoreleasePool::shared().drain();
        state.ResumeTiming();
    }
}
// The same sheets from bytes already in memory.
void BM_SheetsFromMemory(benchmark::State& state) {
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::shared();
    std::vector<std::string> bytes;
    for (const auto& [plist, png] : kSheets) {
        bytes.push_back(fileBytes(plist));
        engine::TextureCache::shared().addImage(png);
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < kSheets.size(); ++i)
            frames.addSpriteFramesWithData(kSheets[i].first, bytes[i].data(), bytes[i].size(),
                                           kSheets[i].second);
        state.PauseTiming();
        for (const auto& [plist, png] : kSheets)
            frames.removeSpriteFramesFromFile(plist);
        engine::AutoreleasePool::shared().drain();
        state.ResumeTiming();
    }
}
void BM_SheetsRaw(benchmark::State& state) {
    rawXml(state, sheetFiles());
}

// The game scene's own layout reader, reached through a subclass.
struct LayoutReader : GameScene {
    void read() { readLayout(); }
    void readFrom(const std::string& bytes) { readLayoutFrom(bytes.data(), bytes.size()); }
};

void BM_LayoutEngine(benchmark::State& state) {
    LayoutReader reader;
    reader.baseFolder = "game5_0/";
    reader.visibleSize = engine::Size(1024, 614);
    for (auto _ : state) {
        reader.read();
        benchmark::DoNotOptimize(reader.opText.size());
    }
}
void BM_LayoutFromMemory(benchmark::State& state) {
    LayoutReader reader;
    reader.visibleSize = engine::Size(1024, 614);
    const std::string bytes = fileBytes("game5_0/strings.json");
    for (auto _ : state) {
        reader.readFrom(bytes);
        benchmark::DoNotOptimize(reader.opText.size());
    }
}
void BM_LayoutRaw(benchmark::State& state) {
    rawJson(state, {"game5_0/strings.json"});
}

void BM_SkeletonsEngine(benchmark::State& state) {
    std::vector<std::string> bytes;
    for (const auto& s : kSkeletons)
        bytes.push_back(fileBytes(s + ".json"));
    for (auto _ : state) {
        for (const auto& b : bytes) {
            std::string error;
            benchmark::DoNotOptimize(engine::SkeletonData::parse(b, 1.0f, &error));
        }
    }
}
void BM_SkeletonsRaw(benchmark::State& state) {
    std::vector<std::string> files;
    for (const auto& s : kSkeletons)
        files.push_back(s + ".json");
    rawJson(state, files);
}
void BM_AtlasesEngine(benchmark::State& state) {
    std::vector<std::string> bytes;
    for (const auto& s : kSkeletons)
        bytes.push_back(fileBytes(s + ".atlas"));
    for (auto _ : state) {
        for (const auto& b : bytes) {
            std::string error;
            benchmark::DoNotOptimize(engine::SkeletonAtlas::parse(b, "", &error));
        }
    }
}

// The files one scene loads as it opens, each kind from bytes in memory: the figure of the goal is a scene's
// loading against the raw parse of the same bytes. The main menu reads its two text tables, four sheets and
// the title character's skeleton; the game scene (stage 5, character 0) its text table, six sheets, the
// stage's layout file and three skeletons. Skeleton atlases are plain text, which no raw parser reads, and
// are left out on both sides.
struct SceneFiles {
    std::vector<std::string> tables;
    std::vector<std::pair<std::string, std::string>> sheets; // plist, picture
    std::vector<std::string> layouts;
    std::vector<std::string> skeletons; // JSON files
};

const SceneFiles kMainMenuScene = {{"strings_theme.xml", "strings_theme_en.xml"},
                                   {{"img_icon.plist", "img_icon.png"},
                                    {"img_box.plist", "img_box.png"},
                                    {"data_item.plist", "data_item.png"},
                                    {"data_item2.plist", "data_item2.png"}},
                                   {},
                                   {"main/brush.json"}};
const SceneFiles kGameScene = {{"strings_game_en.xml"},
                               {{"img_box.plist", "img_box.png"},
                                {"img_effect.plist", "img_effect.png"},
                                {"img_icon.plist", "img_icon.png"},
                                {"data_game.plist", "data_game.png"},
                                {"game5_0/dunka/data_item.plist", "game5_0/dunka/data_item.png"},
                                {"game5_0/dunka/data_card.plist", "game5_0/dunka/data_card.png"}},
                               {"game5_0/strings.json"},
                               {"game5_0/dunka/habit_tooth_1_b.json", "game5_0/dunka/habit_tooth_2_b.json",
                                "game5_0/dunka/habit_tooth_2_d.json"}};

std::vector<std::string> bytesOf(const std::vector<std::string>& files) {
    std::vector<std::string> bytes;
    for (const auto& f : files)
        bytes.push_back(fileBytes(f));
    return bytes;
}

void sceneEngine(benchmark::State& state, const SceneFiles& scene) {
    const auto tables = bytesOf(scene.tables);
    const auto layouts = bytesOf(scene.layouts);
    const auto skeletons = bytesOf(scene.skeletons);
    std::vector<std::string> sheets;
    for (const auto& [plist, png] : scene.sheets) {
        sheets.push_back(fileBytes(plist));
        engine::TextureCache::shared().addImage(png);
    }
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::shared();
    LayoutReader layout;
    layout.visibleSize = engine::Size(1024, 614);
    for (auto _ : state) {
        for (const auto& b : tables)
            benchmark::DoNotOptimize(parseStringTable(b.data(), b.size()).size());
        for (std::size_t i = 0; i < sheets.size(); ++i)
            frames.addSpriteFramesWithData(scene.sheets[i].first, sheets[i].data(), sheets[i].size(),
                                           scene.sheets[i].second);
        for (const auto& b : layouts) {
            layout.readFrom(b);
            benchmark::DoNotOptimize(layout.opText.size());
        }
        for (const auto& b : skeletons) {
            std::string error;
            benchmark::DoNotOptimize(engine::SkeletonData::parse(b, 1.0f, &error));
        }
        state.PauseTiming();
        for (const auto& [plist, png] : scene.sheets)
            frames.removeSpriteFramesFromFile(plist);
        engine::AutoreleasePool::shared().drain();
        state.ResumeTiming();
    }
}

void sceneRaw(benchmark::State& state, const SceneFiles& scene) {
    std::vector<std::string> xml = bytesOf(scene.tables);
    for (const auto& [plist, png] : scene.sheets)
        xml.push_back(fileBytes(plist));
    std::vector<std::string> json = bytesOf(scene.layouts);
    for (const auto& b : bytesOf(scene.skeletons))
        json.push_back(b);
    for (auto _ : state) {
        for (const auto& b : xml) {
            pugi::xml_document doc;
            benchmark::DoNotOptimize(doc.load_buffer(b.data(), b.size()));
        }
        for (const auto& b : json) {
            rapidjson::Document doc;
            doc.Parse(b.data(), b.size());
            benchmark::DoNotOptimize(doc.IsObject());
        }
    }
}

void BM_MainMenuSceneEngine(benchmark::State& state) {
    sceneEngine(state, kMainMenuScene);
}
void BM_MainMenuSceneRaw(benchmark::State& state) {
    sceneRaw(state, kMainMenuScene);
}
void BM_GameSceneEngine(benchmark::State& state) {
    sceneEngine(state, kGameScene);
}
void BM_GameSceneRaw(benchmark::State& state) {
    sceneRaw(state, kGameScene);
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

// The handling proper: parse, filter, records and the picture queue, which the download step then works off.
void BM_StartupEngine(benchmark::State& state) {
    CommonRPC* rpc = CommonRPC::getInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rpc->readInitAnswer(g_answer));
        state.PauseTiming();
        rpc->imageQueue.clear();
        state.ResumeTiming();
    }
}
// The whole handler: the handling and the download step, which finds each of the 2,002 pictures in the
// cache with one existence check (file system calls, which no parse can be compared with).
void BM_StartupWithDownloadStep(benchmark::State& state) {
    CommonRPC* rpc = CommonRPC::getInstance();
    for (auto _ : state) {
        rpc->resultCallback = [](bool) {};
        rpc->handleInitAnswer(g_answer);
        benchmark::DoNotOptimize(Util::shared()->popupInfos.size());
    }
}
void BM_StartupRaw(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(g_answer.data(), g_answer.size());
        benchmark::DoNotOptimize(doc.IsObject());
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string dataDir = bench::setUpEngineFiles();
    g_answer = bigStartupAnswer(1000, dataDir);

    // The goal is formed from the scenes' loading, each file from bytes in memory as the raw parse gets
    // them (the worst of the two scenes); each kind over the files of both scenes is reported beside it
    // (the worst kind too), and the same loads through the file system (raw, and with the file access
    // subtracted).
    enum class Role { Scene, Kind, Other };
    struct Pair {
        const char* name;
        void (*engine)(benchmark::State&);
        void (*io)(benchmark::State&);
        void (*raw)(benchmark::State&);
        Role role;
    };
    const Pair pairs[] = {
        {"main_menu_scene", BM_MainMenuSceneEngine, BM_NoIo, BM_MainMenuSceneRaw, Role::Scene},
        {"game_scene", BM_GameSceneEngine, BM_NoIo, BM_GameSceneRaw, Role::Scene},
        {"tables", BM_TablesEngine, BM_TablesIo, BM_TablesRaw, Role::Other},
        {"tables_in_memory", BM_TablesFromMemory, BM_NoIo, BM_TablesRaw, Role::Kind},
        {"sheets", BM_SheetsEngine, BM_SheetsIo, BM_SheetsRaw, Role::Other},
        {"sheets_in_memory", BM_SheetsFromMemory, BM_NoIo, BM_SheetsRaw, Role::Kind},
        {"layout", BM_LayoutEngine, BM_LayoutIo, BM_LayoutRaw, Role::Other},
        {"layout_in_memory", BM_LayoutFromMemory, BM_NoIo, BM_LayoutRaw, Role::Kind},
        {"skeletons", BM_SkeletonsEngine, BM_NoIo, BM_SkeletonsRaw, Role::Kind},
        {"startup", BM_StartupEngine, BM_NoIo, BM_StartupRaw, Role::Other}};
    // Each pair runs in a few rounds, the engine's reader, the file access and the raw parse one after
    // the other in every round, so a change in the machine's load hits both sides of a ratio alike; a
    // figure is the median of its rounds' ratios.
    constexpr int kRounds = 5;
    const auto roundName = [](const char* side, const char* pair, int round) {
        return std::string(side) + "/" + pair + "/" + std::to_string(round);
    };
    for (int round = 1; round <= kRounds; ++round)
        for (const Pair& p : pairs) {
            benchmark::RegisterBenchmark(roundName("engine", p.name, round).c_str(), p.engine)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(roundName("io", p.name, round).c_str(), p.io)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(roundName("raw", p.name, round).c_str(), p.raw)
                ->Unit(benchmark::kMicrosecond);
        }
    benchmark::RegisterBenchmark("engine/atlases", BM_AtlasesEngine)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("engine/startup_with_download_step", BM_StartupWithDownloadStep)
        ->Unit(benchmark::kMicrosecond);
    bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    double worstScene = 0, worstKind = 0, startupRatio = 0;
    for (const Pair& p : pairs) {
        std::vector<double> withIo, withoutIo;
        for (int round = 1; round <= kRounds; ++round) {
            const double e = reporter.cpuMicros(roundName("engine", p.name, round));
            const double io = reporter.cpuMicros(roundName("io", p.name, round));
            const double r = reporter.cpuMicros(roundName("raw", p.name, round));
            if (r <= 0)
                continue;
            withIo.push_back(e / r);
            withoutIo.push_back(std::max(0.0, e - io) / r);
        }
        const std::string name = p.name;
        bench::printResult("load_ratio_with_io." + name, median(withIo));
        const double ratio = median(withoutIo);
        bench::printResult("load_ratio." + name, ratio);
        if (p.role == Role::Scene)
            worstScene = std::max(worstScene, ratio);
        if (p.role == Role::Kind)
            worstKind = std::max(worstKind, ratio);
        if (name == "startup")
            startupRatio = ratio;
    }
    bench::printResult("load_ratio", worstScene);
    bench::printResult("load_ratio_worst_kind", worstKind);
    // The handling proper against the raw parse; and the whole handler, with the download step's 2,002
    // cache checks, against the last round's raw parse.
    bench::printResult("startup_ratio", startupRatio);
    const double rawStartup = reporter.cpuMicros(roundName("raw", "startup", kRounds));
    bench::printResult("startup_ratio_with_download_step",
                       rawStartup > 0 ? reporter.cpuMicros("engine/startup_with_download_step") / rawStartup
                                      : 0);
    bench::removeDirectory(dataDir);
    return 0;
}
