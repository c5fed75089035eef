#pragma once

#include "engine/scene/Node.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace engine {

class Texture;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

// A text drawn with a TrueType font. Its content size is measured from the real font (also headless):
// the widest line by the number of lines times the line height; with a wrap width (`setMaxLineWidth`,
// or `setDimensions`) lines break at spaces, or between characters where a word is too long.
//
// Whatever text it is given, a label lays out and draws a bounded amount of it: only its first
// kMaxCharacters characters are read, no line is wider than kMaxLineWidth points and the lines together
// are at most kMaxTextHeight points high (twice the 1024 x 614 screen each way: a label shrunk to a
// screen-wide space still shows at half size or more). Text beyond that is cut on a character boundary
// and the last line shown ends in an ellipsis, so its picture stays within about 2048 x 1228 pixels
// (10 MiB) even for a megabyte of text from outside. A wider wrap width counts as kMaxLineWidth.
class Label : public Node {
public:
    static constexpr std::size_t kMaxCharacters = 4096;
    static constexpr float kMaxLineWidth = 2048;
    static constexpr float kMaxTextHeight = 1228;

    // Null (and a log line) when the font file cannot be opened.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size(), TextHAlignment hAlign = TextHAlignment::LEFT,
                                TextVAlignment vAlign = TextVAlignment::TOP);
    bool initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                     const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign);
    ~Label() override;

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    // The text as drawn (and dumped): the whole text, or when it is too long to show, the start that is
    // shown followed by the ellipsis.
    const std::string& getShownString() const;
    void setTTFFontSize(float size);
    float getTTFFontSize() const { return fontSize_; }
    const std::string& getFontFile() const { return fontFile_; }
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return textColor_; }
    void setAlignment(TextHAlignment hAlign) { setHorizontalAlignment(hAlign); }
    void setAlignment(TextHAlignment hAlign, TextVAlignment vAlign);
    void setHorizontalAlignment(TextHAlignment hAlign);
    void setVerticalAlignment(TextVAlignment vAlign);
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    // Wrap width in points; 0 means no limit.
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth_; }
    // A fixed box: width wraps (0: none), height fixes the content height (0: measured).
    void setDimensions(float width, float height);
    void enableOutline(const Color4B& color, int size);
    void enableShadow(const Color4B& color, const Size& offset, int blur = 0);
    void disableEffects();
    void setAdditionalKerning(float space);
    float getAdditionalKerning() const { return kerning_; }
    // Distance between two base lines; 0 means the font's own line height.
    void setLineHeight(float height);
    float getLineHeight() const;
    int getLineCount() const;

    // The picture of the text made by the last draw (or made ahead of it for a scene about to be shown);
    // null before that and after a change.
    const Texture* getTexture() const;

    void setContentSize(const Size& size) override;
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    const char* kindName() const override { return "Label"; }
    void writeDumpFields(JsonWriter& out) const override;
    void collectTextures(std::vector<Texture*>& out) const override;
    bool prepareToDraw() override;

    struct Layout;

private:
    // Pixels by which the shadow makes the text's picture reach beyond its box on each side.
    struct Padding {
        int left = 0, right = 0, top = 0, bottom = 0;
    };
    void relayout();
    Padding shadowPadding() const;
    // Makes the picture of the text unless it is there; false when there was nothing to make.
    bool makeTexture();

    std::string text_;
    std::string fontFile_;
    float fontSize_ = 12;
    Color4B textColor_ = Color4B::WHITE;
    TextHAlignment hAlign_ = TextHAlignment::LEFT;
    TextVAlignment vAlign_ = TextVAlignment::TOP;
    float maxLineWidth_ = 0;
    Size dimensions_;
    bool outline_ = false;
    Color4B outlineColor_;
    int outlineSize_ = 0;
    bool shadow_ = false;
    Color4B shadowColor_;
    Size shadowOffset_;
    float kerning_ = 0;
    float lineHeight_ = 0;
    // The text was found too long to show and said so in the log (once per text).
    bool shortenedLogged_ = false;
    std::unique_ptr<Layout> layout_;
};

} // namespace engine
