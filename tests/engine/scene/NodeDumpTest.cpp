/*
 * Checks the JSON written for a node tree. One test compares the raw output, which fixes the order
 * and number format of the fields; the other parses the dump and walks it to check type names,
 * class names and the order of children. Both need only a built tree, and no frame is stepped
 * between building and dumping.
 */
#include "engine/scene/NodeDump.hpp"
#include "engine/action/IntervalActions.hpp"
#include "engine/base/JsonWriter.hpp"
#include "engine/scene/Layer.hpp"
#include "engine/scene/MenuItem.hpp"
#include "engine/scene/Scene.hpp"
#include "engine/scene/Sprite.hpp"
#include "support/Harness.hpp"

#include <rapidjson/document.h>

namespace {

// One of the system's own classes, as the game would write it: the trace names it by the name it gives,
// whatever the class is called in code.
class PanelInCode : public engine::Layer {
public:
    static PanelInCode* create() { return engine::makeAutoreleased<PanelInCode>(); }
    const char* className() const override { return "BrushPanel"; }
};

class NodeDumpTest : public test::HeadlessTest {
protected:
    // Parse() copies the strings it needs, so the document stays usable after the writer is gone.
    // A parse error is reported together with the raw text.
    rapidjson::Document dump(engine::Node* node) {
        engine::JsonWriter out;
        engine::writeNodeDump(out, node);
        rapidjson::Document doc;
        doc.Parse(out.str().c_str());
        EXPECT_FALSE(doc.HasParseError()) << out.str();
        return doc;
    }
};

TEST_F(NodeDumpTest, WritesTheCommonFieldsInOrder) {
    auto* scene = engine::Scene::create();
    auto* parent = engine::Node::create();
    parent->setPosition(100, 50);
    auto* node = engine::Node::create();
    node->setContentSize({40, 20});
    node->setAnchorPoint({0.5f, 0.5f});
    node->setPosition(10.5f, 20);
    node->setScale(2, 0.5f);
    node->setRotation(30);
    node->setOpacity(128);
    node->setColor({1, 2, 3});
    node->setTag(9);
    node->setName("knob");
    node->setVisible(false);
    parent->addChild(node, 3);
    scene->addChild(parent);
    runScene(scene);
    // Counted as "running":1 in the dump. No step follows, so the node has not moved from x 10.5.
    node->runAction(engine::MoveBy::create(5, {1, 1}));

    engine::JsonWriter out;
    // Compares the text itself instead of using dump(), because looking up parsed members would
    // not notice a changed field order.
    engine::writeNodeDump(out, node);
    // wx and wy are the node's position in world space: 100 + 10.5 = 110.5 and 50 + 20 = 70. The
    // node's own scale, rotation and anchor don't shift that point.
    EXPECT_EQ(out.str(),
              R"({"type":"Node","tag":9,"name":"knob","x":10.5,"y":20,"wx":110.5,"wy":70,"w":40,"h":20,)"
              R"("ax":0.5,"ay":0.5,"sx":2,"sy":0.5,"rot":30,"z":3,"visible":false,"opacity":128,)"
              R"("color":[1,2,3],"running":1,"children":[]})");
}

TEST_F(NodeDumpTest, NamesSystemClassesAndListsChildrenInDrawingOrder) {
    auto* scene = engine::Scene::create();
    auto* panel = PanelInCode::create();
    scene->addChild(panel);
    auto* front = engine::Node::create();
    front->setName("front");
    // The fourth colour value, 40, is expected back as the layer's opacity.
    auto* back = engine::LayerColor::create({10, 20, 30, 40});
    back->setName("back");
    panel->addChild(front, 1);
    // Added after front but with a lower z, so it must be listed first.
    panel->addChild(back, -1);
    auto* item = engine::MenuItemImage::createWithNodes(engine::Sprite::create("face0_5.png"), nullptr,
                                                        nullptr, nullptr);
    item->setEnabled(false);
    panel->addChild(item, 2);

    auto doc = dump(scene);
    EXPECT_STREQ(doc["type"].GetString(), "Scene");
    EXPECT_FALSE(doc.HasMember("cls")) << "engine kinds carry no class name";
    const auto& layer = doc["children"][0];
    EXPECT_STREQ(layer["type"].GetString(), "Layer");
    EXPECT_STREQ(layer["cls"].GetString(), "BrushPanel");
    const auto& children = layer["children"];
    ASSERT_EQ(children.Size(), 3u);
    EXPECT_STREQ(children[0]["name"].GetString(), "back");
    EXPECT_STREQ(children[0]["type"].GetString(), "LayerColor");
    EXPECT_EQ(children[0]["opacity"].GetInt(), 40);
    EXPECT_STREQ(children[1]["name"].GetString(), "front");
    EXPECT_STREQ(children[2]["type"].GetString(), "MenuItem");
    EXPECT_FALSE(children[2]["enabled"].GetBool());
    // The item reports the file name of the sprite it shows, which is also dumped as its only
    // child.
    EXPECT_STREQ(children[2]["image"].GetString(), "face0_5.png");
    ASSERT_EQ(children[2]["children"].Size(), 1u);
    EXPECT_STREQ(children[2]["children"][0]["type"].GetString(), "Sprite");

    EXPECT_EQ(engine::systemClassName(panel), "BrushPanel");
    // Engine classes give an empty name, which matches the absent "cls" member above.
    EXPECT_EQ(engine::systemClassName(front), "");
}

} // namespace
