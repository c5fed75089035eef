/*
 * Checks the flat property-list reader against the pugixml document as the reference. Both read
 * the same text, and the two value trees are then walked side by side and compared. The flat
 * reader may refuse a text, but what it accepts must be accepted by the document and give the same
 * values. One test feeds texts it has to accept, one feeds texts it has to refuse, and one feeds
 * randomly edited copies of a real sheet, where only the accepted ones are compared.
 */
#include "engine/assets/FlatPlist.hpp"
#include "engine/assets/NestedPlist.hpp"
#include "engine/assets/PlistReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Binary mode keeps the line ends as stored, which matters since a carriage return inside a text
// makes the flat reader refuse. A file that cannot be opened gives an empty string and no error.
std::string assetText(const std::string& name) {
    std::ifstream in(std::string(HABIT_ASSETS_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// NaN differs from itself, so two NaN results need their own check to count as equal.
bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The flat value and the checked document's value element read alike: kind, text, numbers, flags, children.
::testing::AssertionResult sameValue(const FlatPlist& flat, FlatPlist::Index i, const pugi::xml_node& node) {
    // Indexed by the number of the flat kind, so the names must stay in the order of that
    // enumeration.
    static const char* const kNames[] = {"dict", "array",   "key",  "string", "date",
                                         "data", "integer", "real", "true",   "false"};
    const char* name = kNames[static_cast<int>(flat.kind(i))];
    if (std::strcmp(node.name(), name) != 0)
        return ::testing::AssertionFailure() << "<" << name << "> read as <" << node.name() << ">";
    if (flat.text(i) != std::string_view(node.text().get()))
        return ::testing::AssertionFailure()
               << "text '" << flat.text(i) << "' read as '" << node.text().get() << "'";
    // The fallback -7.5 marks a value that gave no number, so both sides must also agree on which
    // values are numbers. Flags are asked with both fallbacks, because with one alone a value that
    // is no flag could pass for a real one.
    if (flat.isText(i) != (plistText(node) != nullptr) ||
        !sameNumber(flat.number(i, -7.5), plistNumber(node, -7.5)) ||
        flat.boolean(i, false) != plistBool(node, false) || flat.boolean(i, true) != plistBool(node, true))
        return ::testing::AssertionFailure() << "<" << name << "> '" << flat.text(i) << "' reads differently";
    // Both lists advance in step, so the order of the children counts too.
    pugi::xml_node child = plistFirstKey(node);
    FlatPlist::Index flatChild = flat.firstChild(i);
    for (; child && flatChild != FlatPlist::kNone;
         child = plistValueAfter(child), flatChild = flat.nextSibling(flatChild))
        if (auto same = sameValue(flat, flatChild, child); !same)
            return same;
    // One side still has a child after the loop only when the counts differ.
    if (child || flatChild != FlatPlist::kNone)
        return ::testing::AssertionFailure() << "<" << name << "> has other children";
    return ::testing::AssertionSuccess();
}

// Accepted by the flat reader, and then the same as the checked document.
::testing::AssertionResult readsAsTheDocument(FlatPlist& flat, const std::string& text) {
    if (!flat.read(text.data(), text.size()))
        return ::testing::AssertionFailure() << "refused";
    pugi::xml_document doc;
    pugi::xml_node root;
    std::string error;
    // The flat reader has already accepted the text here, so a refusal by the document is a
    // failure.
    if (!openPlist(text.data(), text.size(), doc, root, &error))
        return ::testing::AssertionFailure() << "accepted, but the document refuses it: " << error;
    return sameValue(flat, flat.root(), root);
}

} // namespace

TEST(FlatPlistTest, ReadsThePlainShapeAsTheDocumentDoes) {
    // The > inside the quoted a>b.dtd must not end the DOCTYPE, and the text inside the false
    // element must not change the flag.
    const std::string cases[] = {
        assetText("img_icon.plist"),
        assetText("img_effect.plist"),
        assetText("game5_0/dunka/data_card.plist"),
        // Every value kind, attributes, comments, blank and empty texts, texts with their spaces.
        "<?xml version='1.0' encoding='utf-8'?>\n<!-- made by hand -->\n<!DOCTYPE plist SYSTEM \"a>b.dtd\">\n"
        "<plist version=\"1.0\" x = 'y'>\n<dict>\n  <key> spaced key </key> <string>\n  </string>\n"
        "  <!-- between -->\n  <key/><integer> -42\n</integer>\n  <key>r</key><real>1.5e3</real>\n"
        "  <key>t</key><true/><key>f</key><false>ignored</false>\n  <key>d</key><date>2021-02-03</date>\n"
        "  <key>b</key><data>  AAEC  </data><key>yes</key><string>YES</string>\n"
        "  <key>list</key><array><integer>+7</integer><dict/><array/><string/></array>\n</dict>\n</plist>\n",
        // A bare top value, without the wrapper; a repeated key stays (the document keeps both too).
        "<dict><key>a</key><string>1</string><key>a</key><real>.5</real></dict>",
        // The deepest nesting the document accepts.
        test::nestedPlistArrays(256),
    };
    // One reader takes all the texts in turn, so anything left from an earlier read could show up
    // in a later one.
    FlatPlist flat;
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        EXPECT_TRUE(readsAsTheDocument(flat, text));
    }
}

TEST(FlatPlistTest, LeavesEverythingElseToTheDocument) {
    using namespace std::string_literals;
    // Some of these are sound XML whose parsed text differs from the raw bytes, such as an entity
    // or a rewritten line end; others break the property-list shape. The s suffix keeps the full
    // length across the NUL, where a plain literal would stop.
    const std::string refused[] = {
        "<plist><dict><key>a&amp;b</key><string>x</string></dict></plist>", // entity
        "<plist><string>&#65;</string></plist>",                            // character reference
        "<plist><string><![CDATA[x]]></string></plist>",                    // CDATA
        "<plist><string>a\r\nb</string></plist>",                           // line ends rewritten
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xe9</string></plist>", // converted
        "<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>x</string></plist>", // internal subset
        "<plist><key>a<!-- c -->b</key></plist>",                                // comment inside a text
        "<plist><dict><key>a</key><foo/></dict></plist>",                        // unknown element
        "<plist><integer>12x</integer></plist>",                                 // bad number
        "<plist><real></real></plist>",                                          // empty number
        "<plist><dict><key>a</key></dict></plist>",                              // key without a value
        "<plist><array><key>a</key></array></plist>",                            // key outside a dict
        "<plist><dict>text<key>a</key><true/></dict></plist>",                   // text between members
        "<plist><true/><false/></plist>",                                        // a second value
        "<plist><true/></plist><plist/>",                                        // a second top element
        "<plist><true/></plist>trailing",                                        // text after the top
        "\xef\xbb\xbf<plist><true/></plist>",                                    // byte order mark
        "<plist><string>a\0b</string></plist>"s,                                 // NUL (cuts the C string)
        "<plist><dict><key>a</key><true/></plist>",                              // unclosed element
        "<plist><true/>",                                                        // cut short
        "<plist/>",                                                              // empty wrapper
        "",
    };
    FlatPlist flat;
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(flat.read(text.data(), text.size()));
    }
    const std::string tooDeep = test::nestedPlistArrays(257);
    EXPECT_FALSE(flat.read(tooDeep.data(), tooDeep.size())) << "deeper than the document accepts";
}

// Random edits of a real sheet: whatever the flat reader accepts reads as the checked document does.
TEST(FlatPlistTest, MutatedSheetsReadAsTheDocumentDoes) {
    const std::string sheet = assetText("game5_0/dunka/data_item.plist");
    ASSERT_FALSE(sheet.empty());
    // The NUL is built with a length, as a plain literal would become an empty string.
    const std::string pieces[] = {
        "<",       ">",       "/",       "&amp;",     "\r",     std::string(1, '\0'),
        "<!--",    "-->",     "<key>",   "</key>",    "<dict>", "</dict>",
        "<true/>", " a='b'",  "1e5",     "0x10",      "{",      "<![CDATA[",
        "<real>",  "</real>", "<array>", "</string>", "\t",     "latin1"};
    // A fixed seed gives each run of the same build the same edits, so a failure can be repeated.
    std::mt19937 random(20261223);
    FlatPlist flat;
    int accepted = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string text = sheet;
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            // The position may equal the size, which lets insertions append; replacing a character
            // needs the check below, since there is none at that position.
            std::size_t at = random() % (text.size() + 1);
            switch (random() % 4) {
            case 0:
                if (at < text.size())
                    text[at] = static_cast<char>(random());
                break;
            case 1:
                text.insert(at, pieces[random() % std::size(pieces)]);
                break;
            case 2:
                text.erase(at, 1 + random() % 20);
                break;
            default:
                // Copies up to 119 bytes from one place to another, which can duplicate whole
                // elements or tear them. The modulo needs a text that is not empty.
                text.insert(at, text.substr(random() % text.size(), random() % 120));
                break;
            }
        }
        if (!flat.read(text.data(), text.size()))
            continue;
        ++accepted;
        ASSERT_TRUE(readsAsTheDocument(flat, text)) << text;
    }
    // Without this the test would pass even if the reader refused every edited sheet and nothing
    // was compared.
    EXPECT_GT(accepted, 100) << "the edits should leave many sheets in the plain shape";
}
