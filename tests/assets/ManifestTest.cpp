// Checks the committed assets against the names the code uses (tools/assets/code-names.json): every file
// exists, every frame is in its sheet, every skeleton has its animations and atlas regions, every text key
// exists in both languages, and the face pictures carry their placement byte exactly where the code reads it.
#include "support/Files.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each check comes down to looking a name up in a set. The helpers turn JSON arrays, plist dicts
// and atlas text into vectors and sets of strings, and the tests compare those with the lists in
// codeNames(), one document parsed once and shared by the tests. A missing name is reported with
// EXPECT so that the rest of the list is still checked, while ASSERT stops a test whose next lines
// would index into a document that did not load. The scene layout test stands apart: it checks two
// fixed folders and takes no names from the list.
const std::filesystem::path kAssets = HABIT_ASSETS_DIR;

// Parse errors are neither thrown nor reported here: they stay in the returned document, so
// callers check HasParseError() before indexing. Parse copies the strings into the document, which
// is why `text` may go out of scope.
rapidjson::Document parseJson(const std::filesystem::path& path) {
    rapidjson::Document doc;
    const std::string text = test::readFile(path);
    doc.Parse(text.c_str(), text.size());
    return doc;
}

// The local static is parsed on the first call and lives until the program ends, so references
// into it stay valid across tests.
const rapidjson::Document& codeNames() {
    static const rapidjson::Document doc =
        parseJson(std::filesystem::path(HABIT_SOURCE_DIR) / "tools/assets/code-names.json");
    return doc;
}

// The value must be an array of strings, since rapidjson asserts on other types. Order and
// duplicates are kept, and the copies do not depend on the document.
std::vector<std::string> strings(const rapidjson::Value& array) {
    std::vector<std::string> out;
    for (const auto& v : array.GetArray())
        out.emplace_back(v.GetString());
    return out;
}

// The <key> children of a plist dict, or of the dict that follows `section` in it.
std::set<std::string> dictKeys(pugi::xml_node dict) {
    std::set<std::string> keys;
    // Only direct children count. For `a.png` {`frame`, `offset`}, `b.png` {...} the result is
    // {a.png, b.png}, without the keys of the nested dicts. A null node gives an empty set.
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key"))
        keys.insert(key.text().get());
    return keys;
}

// A plist dict stores a key and its value as neighbouring siblings, so the value is the node right
// after the matching key. An absent section gives a null node, on which pugixml lets further
// lookups run and yields empty text, so callers can chain without checks.
pugi::xml_node plistSection(pugi::xml_node dict, const char* section) {
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key"))
        if (std::string(key.text().get()) == section)
            return key.next_sibling();
    return {};
}

// Region names of a libgdx atlas: every unindented line without ':' after the page's picture name.
std::set<std::string> atlasRegions(const std::string& text) {
    std::set<std::string> regions;
    std::istringstream in(text);
    std::string line;
    // The first line that passes the filter names the page picture and is dropped; later ones are
    // regions. "sheet.png", "size: 64,64", "head", "  rotate: false", "arm" gives {head, arm}.
    bool pageSeen = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ' ' || line.find(':') != std::string::npos)
            continue;
        if (pageSeen)
            regions.insert(line);
        pageSeen = true;
    }
    return regions;
}

// The other tests index these members directly, and rapidjson asserts on a missing one, so this
// test is the readable report when the list itself is broken.
TEST(Manifest, CodeNamesListIsReadable) {
    ASSERT_FALSE(codeNames().HasParseError());
    for (const char* member :
         {"files", "sheets", "skeletons", "tables", "faces_with_byte", "faces_without_byte"})
        ASSERT_TRUE(codeNames().HasMember(member)) << member;
}

TEST(Manifest, EveryNamedFileExistsAndIsListedInTheManifest) {
    const rapidjson::Document manifest = parseJson(kAssets / "manifest.json");
    ASSERT_FALSE(manifest.HasParseError());
    const auto listed = strings(manifest["files"]);
    const std::set<std::string> inManifest(listed.begin(), listed.end());
    for (const auto& file : strings(codeNames()["files"])) {
        EXPECT_TRUE(std::filesystem::is_regular_file(kAssets / file)) << "missing asset " << file;
        // file_size throws for a missing file, so the exists() guard turns that case into size 0
        // and an ordinary failure. A 16-byte file still counts as empty; 17 bytes pass.
        EXPECT_GT(std::filesystem::exists(kAssets / file) ? std::filesystem::file_size(kAssets / file) : 0u,
                  16u)
            << "empty asset " << file;
        EXPECT_TRUE(inManifest.count(file)) << "not in manifest.json: " << file;
    }
}

TEST(Manifest, EverySheetHasItsTextureAndFrames) {
    // The member name is the plist's path below the assets, and its value is the array of frames
    // wanted from it.
    for (const auto& sheet : codeNames()["sheets"].GetObject()) {
        const std::string plist = sheet.name.GetString();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((kAssets / plist).c_str())) << "unreadable sheet " << plist;
        const pugi::xml_node root = doc.child("plist").child("dict");
        const std::set<std::string> frames = dictKeys(plistSection(root, "frames"));
        EXPECT_FALSE(frames.empty()) << plist;
        for (const auto& frame : strings(sheet.value))
            EXPECT_TRUE(frames.count(frame)) << "frame " << frame << " missing from " << plist;
        const pugi::xml_node meta = plistSection(root, "metadata");
        // The texture name is nested two levels down and is relative to the plist's own folder. If
        // it is absent the text is empty, the path names the folder itself, and the regular-file
        // check fails as it should.
        const pugi::xml_node texture = plistSection(meta, "textureFileName");
        const auto folder = (kAssets / plist).parent_path();
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / texture.text().get()))
            << "texture of " << plist << ": '" << texture.text().get() << "'";
    }
}

TEST(Manifest, EverySkeletonHasItsAnimationsAndAtlasRegions) {
    for (const auto& entry : codeNames()["skeletons"].GetObject()) {
        const std::string json = entry.name.GetString();
        const rapidjson::Document skel = parseJson(kAssets / json);
        ASSERT_FALSE(skel.HasParseError()) << json;
        ASSERT_TRUE(skel.HasMember("animations") && skel["animations"].IsObject()) << json;
        for (const auto& anim : strings(entry.value))
            EXPECT_TRUE(skel["animations"].HasMember(anim.c_str()))
                << "animation " << anim << " missing in " << json;

        // Cuts the five characters of ".json", so "hero.json" leads to "hero.atlas" in the same
        // folder. The names in the list must therefore end in ".json".
        const std::string atlasPath = json.substr(0, json.size() - 5) + ".atlas";
        const std::string atlas = test::readFile(kAssets / atlasPath);
        ASSERT_FALSE(atlas.empty()) << atlasPath;
        std::istringstream firstLines(atlas);
        std::string page;
        // Skips blank lines before the page name. If there is nothing but blank lines, `page`
        // stays empty and the check below fails on the folder path.
        while (page.empty() && std::getline(firstLines, page)) {
        }
        EXPECT_TRUE(std::filesystem::is_regular_file((kAssets / atlasPath).parent_path() / page))
            << "atlas page " << page << " of " << atlasPath;
        const std::set<std::string> regions = atlasRegions(atlas);
        const rapidjson::Value& skins = skel["skins"];
        ASSERT_TRUE(skins.IsArray() && !skins.Empty()) << json;
        // Attachments are nested by slot, then by attachment name; the first skin is the one
        // examined.
        for (const auto& slot : skins[0]["attachments"].GetObject())
            for (const auto& att : slot.value.GetObject()) {
                // A "path" member overrides the attachment's name as region name: attachment "arm"
                // with path "arm_red" needs region "arm_red".
                const std::string region =
                    att.value.HasMember("path") ? att.value["path"].GetString() : att.name.GetString();
                EXPECT_TRUE(regions.count(region)) << "region " << region << " missing from " << atlasPath;
            }
    }
}

TEST(Manifest, EveryTextKeyExistsInBothLanguages) {
    for (const auto& table : codeNames()["tables"].GetObject()) {
        // The table name carries no suffix: "menu" stands for menu.xml and menu_en.xml. `keys` is
        // rebuilt for each file, so a key found in one language cannot hide its absence in the
        // other.
        for (const char* suffix : {".xml", "_en.xml"}) {
            const std::string file = std::string(table.name.GetString()) + suffix;
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_file((kAssets / file).c_str())) << file;
            // the code reads alternating key/value elements; a key must be followed by a non-empty value
            std::set<std::string> keys;
            for (pugi::xml_node k = doc.child("dict").child("key"); k; k = k.next_sibling("key")) {
                EXPECT_STRNE(k.next_sibling().text().get(), "")
                    << "empty text for " << k.text().get() << " in " << file;
                keys.insert(k.text().get());
            }
            for (const auto& key : strings(table.value))
                EXPECT_TRUE(keys.count(key)) << "key " << key << " missing in " << file;
        }
    }
}

// A PNG ends with the IEND chunk: 4 length bytes, "IEND", 4 CRC bytes.
bool iendEndsAt(const std::string& data, size_t end) {
    // `end` is one past the last PNG byte: with end = 100 the type sits at 92..95 and the CRC at
    // 96..99. The first test keeps `end - 8` from wrapping, the second rejects an `end` beyond the
    // data.
    return end >= 8 && end <= data.size() && data.compare(end - 8, 4, "IEND") == 0;
}

TEST(Manifest, FacePicturesCarryThePlacementByteOnlyWhereTheCodeReadsIt) {
    for (const auto& face : strings(codeNames()["faces_with_byte"])) {
        const std::string data = test::readFile(kAssets / face);
        // For an empty file size() - 1 wraps to the largest size_t, which iendEndsAt rejects. Only
        // the presence of the extra byte is checked, not its value.
        EXPECT_TRUE(iendEndsAt(data, data.size() - 1)) << face << " should end with one byte after the PNG";
    }
    for (const auto& face : strings(codeNames()["faces_without_byte"])) {
        const std::string data = test::readFile(kAssets / face);
        EXPECT_TRUE(iendEndsAt(data, data.size())) << face << " should end right after the PNG";
    }
}

TEST(Manifest, SceneLayoutsGiveFiveNumbersPerFace) {
    for (const char* folder : {"game5_0/", "game5_0_en/"}) {
        const rapidjson::Document doc = parseJson(kAssets / folder / "strings.json");
        ASSERT_FALSE(doc.HasParseError()) << folder;
        EXPECT_TRUE(doc.HasMember("opText") && doc["opText"].IsString()) << folder;
        EXPECT_TRUE(doc.HasMember("edText") && doc["edText"].IsString()) << folder;
        for (const char* member : {"opVal", "opSubVal", "edVal"}) {
            ASSERT_TRUE(doc.HasMember(member) && doc[member].IsArray()) << folder << member;
            const auto& values = doc[member].GetArray();
            // Must be an ASSERT, because values[4] is read below.
            ASSERT_EQ(values.Size(), 5u) << folder << member;
            for (const auto& v : values)
                EXPECT_TRUE(v.IsNumber()) << folder << member;
            // The fifth number selects the picture, so 3 requires face0_3.png. GetInt needs it
            // stored as an integer.
            const int faceId = values[4].GetInt();
            EXPECT_TRUE(
                std::filesystem::is_regular_file(kAssets / ("face0_" + std::to_string(faceId) + ".png")))
                << folder << member << " names face " << faceId;
        }
    }
}

} // namespace
