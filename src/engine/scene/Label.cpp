#include "engine/scene/Label.hpp"

#include "engine/assets/Texture.hpp"
#include "engine/base/JsonWriter.hpp"
#include "engine/base/Log.hpp"
#include "engine/render/FontCache.hpp"
#include "engine/render/Renderer.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace engine {

// The measured lines and the picture drawn from them (made on the first draw after a change).
struct Label::Layout {
    std::vector<std::string> lines;
    std::vector<float> lineWidths;
    float lineHeight = 0;
    float textWidth = 0;
    // Set when the text was too long to show whole; `shown` is then what is drawn: its start and "…".
    bool shortened = false;
    std::string shown;
    RefPtr<Texture> texture;
};

namespace {

// Length of the UTF-8 sequence starting at `pos`; a broken byte counts as one character so text with
// bad bytes still wraps and draws instead of looping.
std::size_t utf8Length(std::string_view text, std::size_t pos) {
    auto byte = static_cast<unsigned char>(text[pos]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xE  ? 3
                         : (byte >> 3) == 0x1E ? 4
                                               : 1;
    if (pos + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

std::size_t countGlyphs(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8Length(text, pos))
        ++count;
    return count;
}

// The byte offset just after the first `characters` characters of `text` (its size when it has fewer).
std::size_t endOfCharacters(std::string_view text, std::size_t characters) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < characters && pos < text.size(); ++n)
        pos += utf8Length(text, pos);
    return pos;
}

int pointSizeOf(float fontSize) {
    return std::max(1, static_cast<int>(std::lround(fontSize)));
}

// Width of one line as drawn: the font's own advance plus the extra gap between glyphs.
float measureLine(const Font& font, std::string_view line, float kerning) {
    if (line.empty())
        return 0;
    int w = 0, h = 0;
    if (!font.measure(std::string(line), w, h))
        return 0;
    std::size_t glyphs = countGlyphs(line);
    return std::max(0.0f, static_cast<float>(w) + kerning * static_cast<float>(glyphs > 0 ? glyphs - 1 : 0));
}

// A line as a byte range of the label's text.
struct LineRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The lines of a layout, at most `capacity` of them; offering one more marks the text as not shown whole.
struct LineSink {
    std::size_t capacity = 0;
    std::vector<LineRange> lines;
    bool overflowed = false;

    bool add(LineRange line) {
        if (lines.size() >= capacity) {
            overflowed = true;
            return false;
        }
        lines.push_back(line);
        return true;
    }
};

// Greedy wrapping of the paragraph text[begin, end): breaks at spaces, and between characters inside a
// word that is wider than the whole line on its own. The space a line breaks at belongs to no line.
// False once `out` is full.
bool wrapParagraph(const Font& font, std::string_view text, std::size_t begin, std::size_t end,
                   float maxWidth, float kerning, LineSink& out) {
    auto width = [&](std::size_t from, std::size_t to) {
        return measureLine(font, text.substr(from, to - from), kerning);
    };
    if (maxWidth <= 0 || width(begin, end) <= maxWidth)
        return out.add({begin, end});
    LineRange line;
    bool lineStarted = false;
    for (std::size_t wordBegin = begin;;) {
        std::size_t space = text.find(' ', wordBegin);
        const std::size_t wordEnd = space == std::string_view::npos || space >= end ? end : space;
        bool placed = false;
        if (lineStarted) {
            // The line so far, its space and this word are one run of the text.
            if (width(line.begin, wordEnd) <= maxWidth) {
                line.end = wordEnd;
                placed = true;
            } else {
                if (!out.add(line))
                    return false;
                lineStarted = false;
            }
        }
        if (!placed && width(wordBegin, wordEnd) <= maxWidth) {
            line = {wordBegin, wordEnd};
            lineStarted = true;
        } else if (!placed) {
            // Too long for any line: fill lines character by character (at least one per line).
            LineRange piece{wordBegin, wordBegin};
            for (std::size_t pos = wordBegin; pos < wordEnd;) {
                const std::size_t next = pos + utf8Length(text, pos);
                if (piece.end > piece.begin && width(piece.begin, next) > maxWidth) {
                    if (!out.add(piece))
                        return false;
                    piece = {pos, next};
                } else {
                    piece.end = next;
                }
                pos = next;
            }
            line = piece;
            lineStarted = true;
        }
        if (wordEnd == end)
            break;
        wordBegin = wordEnd + 1;
    }
    return !lineStarted || out.add(line);
}

// The end of the longest start of text[begin, end) that, without trailing spaces and followed by
// `ellipsis`, is at most `maxWidth` wide (`begin` when even the ellipsis alone is wider). A binary search
// over the characters, so a long line is measured a few times, not once per character.
std::size_t fitBeforeEllipsis(const Font& font, std::string_view text, std::size_t begin, std::size_t end,
                              std::string_view ellipsis, float maxWidth, float kerning) {
    std::vector<std::size_t> ends{begin};
    for (std::size_t pos = begin; pos < end; pos += utf8Length(text, pos))
        ends.push_back(pos + utf8Length(text, pos));
    auto trimmed = [&](std::size_t to) {
        while (to > begin && text[to - 1] == ' ')
            --to;
        return to;
    };
    auto fits = [&](std::size_t to) {
        std::string candidate(text.substr(begin, trimmed(to) - begin));
        candidate += ellipsis;
        return measureLine(font, candidate, kerning) <= maxWidth;
    };
    std::size_t lo = 0, hi = ends.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(ends[mid]))
            lo = mid;
        else
            hi = mid - 1;
    }
    return trimmed(ends[lo]);
}

// Draws `src` over `dst` at (x, y) with straight-alpha "over" compositing (SDL's blit would darken the
// antialiased edges on a transparent target). Both are ARGB8888.
void compositeOver(SDL_Surface* dst, SDL_Surface* src, int x, int y) {
    SDL_Surface* converted = src;
    if (src->format->format != SDL_PIXELFORMAT_ARGB8888) {
        converted = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!converted)
            return;
    }
    SDL_LockSurface(converted);
    for (int sy = 0; sy < converted->h; ++sy) {
        int dy = y + sy;
        if (dy < 0 || dy >= dst->h)
            continue;
        auto* srcRow = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(converted->pixels) +
                                                         static_cast<std::ptrdiff_t>(sy) * converted->pitch);
        auto* dstRow = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) +
                                                   static_cast<std::ptrdiff_t>(dy) * dst->pitch);
        for (int sx = 0; sx < converted->w; ++sx) {
            int dx = x + sx;
            if (dx < 0 || dx >= dst->w)
                continue;
            uint32_t s = srcRow[sx];
            uint32_t sa = s >> 24;
            if (sa == 0)
                continue;
            uint32_t d = dstRow[dx];
            uint32_t da = d >> 24;
            uint32_t outA = sa + da * (255 - sa) / 255;
            auto channel = [&](int shift) {
                uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                return (sc * sa + dc * da * (255 - sa) / 255) / outA;
            };
            dstRow[dx] = (outA << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    SDL_UnlockSurface(converted);
    if (converted != src)
        SDL_FreeSurface(converted);
}

// Draws one line with `font` in `color` at (x, y) pixels of `dst`; with an extra glyph gap each glyph is
// placed on its own, `advanceFont` giving the advances (the plain font, so outline and fill line up).
void renderLine(SDL_Surface* dst, const Font& font, const Font& advanceFont, const std::string& line,
                const Color4B& color, int x, int y, float kerning) {
    if (line.empty())
        return;
    SDL_Color c{color.r, color.g, color.b, color.a};
    if (kerning == 0) {
        if (SDL_Surface* glyphs = font.render(line, c)) {
            compositeOver(dst, glyphs, x, y);
            SDL_FreeSurface(glyphs);
        }
        return;
    }
    std::size_t index = 0;
    for (std::size_t pos = 0; pos < line.size(); ++index) {
        std::size_t length = utf8Length(line, pos);
        std::string glyph = line.substr(pos, length);
        int prefixWidth = 0, h = 0;
        if (pos > 0)
            advanceFont.measure(line.substr(0, pos), prefixWidth, h);
        int gx = x + static_cast<int>(
                         std::lround(static_cast<float>(prefixWidth) + kerning * static_cast<float>(index)));
        if (glyph != " ")
            if (SDL_Surface* rendered = font.render(glyph, c)) {
                compositeOver(dst, rendered, gx, y);
                SDL_FreeSurface(rendered);
            }
        pos += length;
    }
}

} // namespace

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    return makeAutoreleased(new Label(), [&](Label& label) {
        return label.initWithTTF(text, fontFile, fontSize, dimensions, hAlign, vAlign);
    });
}

bool Label::initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                        const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    if (!Node::init())
        return false;
    if (!FontCache::shared().font(fontFile, pointSizeOf(fontSize))) {
        log("Label: cannot open font %s", fontFile.c_str());
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    layout_ = std::make_unique<Layout>();
    text_ = text;
    fontFile_ = fontFile;
    fontSize_ = fontSize;
    dimensions_ = dimensions;
    hAlign_ = hAlign;
    vAlign_ = vAlign;
    relayout();
    return true;
}

Label::~Label() = default;

void Label::setString(const std::string& text) {
    if (text == text_)
        return;
    text_ = text;
    shortenedLogged_ = false;
    relayout();
}

void Label::setTTFFontSize(float size) {
    if (size == fontSize_)
        return;
    fontSize_ = size;
    relayout();
}

void Label::setTextColor(const Color4B& color) {
    if (color == textColor_)
        return;
    textColor_ = color;
    if (layout_)
        layout_->texture.reset();
}

void Label::setAlignment(TextHAlignment hAlign, TextVAlignment vAlign) {
    hAlign_ = hAlign;
    vAlign_ = vAlign;
    if (layout_)
        layout_->texture.reset();
}

void Label::setHorizontalAlignment(TextHAlignment hAlign) {
    setAlignment(hAlign, vAlign_);
}

void Label::setVerticalAlignment(TextVAlignment vAlign) {
    setAlignment(hAlign_, vAlign);
}

void Label::setMaxLineWidth(float width) {
    maxLineWidth_ = std::max(0.0f, width);
    relayout();
}

void Label::setDimensions(float width, float height) {
    dimensions_ = Size(std::max(0.0f, width), std::max(0.0f, height));
    relayout();
}

void Label::enableOutline(const Color4B& color, int size) {
    outline_ = size > 0;
    outlineColor_ = color;
    outlineSize_ = std::max(0, size);
    relayout();
}

void Label::enableShadow(const Color4B& color, const Size& offset, int /*blur*/) {
    shadow_ = true;
    shadowColor_ = color;
    shadowOffset_ = offset;
    if (layout_)
        layout_->texture.reset();
}

void Label::disableEffects() {
    outline_ = false;
    outlineSize_ = 0;
    shadow_ = false;
    relayout();
}

void Label::setAdditionalKerning(float space) {
    kerning_ = space;
    relayout();
}

void Label::setLineHeight(float height) {
    lineHeight_ = std::max(0.0f, height);
    relayout();
}

float Label::getLineHeight() const {
    return layout_ ? layout_->lineHeight : lineHeight_;
}

int Label::getLineCount() const {
    return layout_ ? static_cast<int>(layout_->lines.size()) : 0;
}

void Label::setContentSize(const Size& size) {
    Node::setContentSize(size);
}

void Label::relayout() {
    if (!layout_)
        return;
    Layout& layout = *layout_;
    layout.lines.clear();
    layout.lineWidths.clear();
    layout.textWidth = 0;
    layout.shortened = false;
    layout.shown.clear();
    layout.texture.reset();
    const Font font = FontCache::shared().font(fontFile_, pointSizeOf(fontSize_));
    if (!font) {
        layout.lineHeight = lineHeight_;
        Node::setContentSize(dimensions_);
        return;
    }
    layout.lineHeight = lineHeight_ > 0 ? lineHeight_ : static_cast<float>(font.lineSkip());
    const float outline = outline_ ? static_cast<float>(outlineSize_) : 0.0f;
    const float requestedWrap = dimensions_.width > 0 ? dimensions_.width : maxLineWidth_;
    const float wrapWidth = requestedWrap > 0 ? std::min(requestedWrap, kMaxLineWidth) : 0.0f;

    // Only the start of a very long text is read at all; the lines then stop at the height a label may
    // have, and a line that cannot wrap stops at the width.
    const std::string_view text(text_.data(), endOfCharacters(text_, kMaxCharacters));
    bool shortened = text.size() < text_.size();
    LineSink sink;
    sink.capacity = std::numeric_limits<std::size_t>::max();
    if (layout.lineHeight > 0)
        sink.capacity = static_cast<std::size_t>(
            std::max(1.0f, std::floor((kMaxTextHeight - 2 * outline) / layout.lineHeight)));
    if (!text.empty()) {
        for (std::size_t start = 0;;) {
            const std::size_t newline = text.find('\n', start);
            const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
            if (!wrapParagraph(font, text, start, end, wrapWidth, kerning_, sink))
                break;
            if (newline == std::string_view::npos)
                break;
            start = newline + 1;
        }
    }
    shortened = shortened || sink.overflowed;
    std::vector<LineRange>& ranges = sink.lines;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        std::string line(text.substr(ranges[i].begin, ranges[i].end - ranges[i].begin));
        const float width = measureLine(font, line, kerning_);
        if (width > kMaxLineWidth) {
            // Wider than any label may be: the text ends in this line.
            ranges.resize(i + 1);
            shortened = true;
            break;
        }
        layout.lines.push_back(std::move(line));
        layout.lineWidths.push_back(width);
    }
    if (shortened && !ranges.empty()) {
        // The last line shown ends in an ellipsis, within the wrap width or the widest line allowed.
        const char* ellipsis = font.hasGlyph(0x2026) ? "\xE2\x80\xA6" : "...";
        const LineRange last = ranges.back();
        const std::size_t cut = fitBeforeEllipsis(font, text, last.begin, last.end, ellipsis,
                                                  wrapWidth > 0 ? wrapWidth : kMaxLineWidth, kerning_);
        layout.shown = text_.substr(0, cut) + ellipsis;
        std::string line = text_.substr(last.begin, cut - last.begin) + ellipsis;
        layout.lines.resize(ranges.size() - 1);
        layout.lineWidths.resize(ranges.size() - 1);
        layout.lineWidths.push_back(measureLine(font, line, kerning_));
        layout.lines.push_back(std::move(line));
        layout.shortened = true;
        if (!shortenedLogged_)
            log("Label: a text of %zu bytes is too long to show; it is shortened to %zu bytes", text_.size(),
                layout.shown.size());
        shortenedLogged_ = true;
    }
    for (float width : layout.lineWidths)
        layout.textWidth = std::max(layout.textWidth, width);
    float width = layout.lines.empty() ? 0 : layout.textWidth + outline * 2;
    float height =
        layout.lines.empty() ? 0 : static_cast<float>(layout.lines.size()) * layout.lineHeight + outline * 2;
    if (dimensions_.width > 0)
        width = dimensions_.width;
    if (dimensions_.height > 0)
        height = dimensions_.height;
    Node::setContentSize(Size(width, height));
}

const Texture* Label::getTexture() const {
    return layout_ ? layout_->texture.get() : nullptr;
}

const std::string& Label::getShownString() const {
    return layout_ && layout_->shortened ? layout_->shown : text_;
}

Label::Padding Label::shadowPadding() const {
    // The shadow may fall outside the text box; the picture grows on that side so it is not cut off.
    const float shadowX = shadow_ ? shadowOffset_.width : 0, shadowY = shadow_ ? shadowOffset_.height : 0;
    Padding pad;
    pad.left = static_cast<int>(std::ceil(std::max(0.0f, -shadowX)));
    pad.right = static_cast<int>(std::ceil(std::max(0.0f, shadowX)));
    pad.top = static_cast<int>(std::ceil(std::max(0.0f, shadowY)));
    pad.bottom = static_cast<int>(std::ceil(std::max(0.0f, -shadowY)));
    return pad;
}

bool Label::makeTexture() {
    if (!layout_ || layout_->lines.empty() || contentSize_.width <= 0 || contentSize_.height <= 0 ||
        layout_->texture)
        return false;
    Layout& layout = *layout_;
    const float shadowX = shadow_ ? shadowOffset_.width : 0, shadowY = shadow_ ? shadowOffset_.height : 0;
    const Padding pad = shadowPadding();
    const int padLeft = pad.left, padRight = pad.right, padTop = pad.top, padBottom = pad.bottom;
    const int boxW = static_cast<int>(std::ceil(contentSize_.width));
    const int boxH = static_cast<int>(std::ceil(contentSize_.height));

    const Font font = FontCache::shared().font(fontFile_, pointSizeOf(fontSize_));
    const int outline = outline_ ? outlineSize_ : 0;
    const Font outlineFont =
        outline > 0 ? FontCache::shared().font(fontFile_, pointSizeOf(fontSize_), outline) : Font();
    SDL_Surface* surface =
        font ? SDL_CreateRGBSurfaceWithFormat(0, boxW + padLeft + padRight, boxH + padTop + padBottom, 32,
                                              SDL_PIXELFORMAT_ARGB8888)
             : nullptr;
    if (!surface)
        return true;
    SDL_FillRect(surface, nullptr, 0);
    const float textHeight = static_cast<float>(layout.lines.size()) * layout.lineHeight + 2.0f * outline;
    float top = 0; // free space above the text inside the box
    if (vAlign_ == TextVAlignment::CENTER)
        top = (contentSize_.height - textHeight) / 2;
    else if (vAlign_ == TextVAlignment::BOTTOM)
        top = contentSize_.height - textHeight;
    const float innerWidth = contentSize_.width - 2.0f * outline;
    auto drawPass = [&](const Font& passFont, const Color4B& color, float dx, float dy, int inset) {
        for (std::size_t i = 0; i < layout.lines.size(); ++i) {
            float free = innerWidth - layout.lineWidths[i];
            float lineX = hAlign_ == TextHAlignment::CENTER  ? free / 2
                          : hAlign_ == TextHAlignment::RIGHT ? free
                                                             : 0.0f;
            int x = padLeft + static_cast<int>(std::lround(lineX + dx)) + inset;
            int y = padTop +
                    static_cast<int>(std::lround(top + static_cast<float>(i) * layout.lineHeight + dy)) +
                    inset;
            renderLine(surface, passFont, font, layout.lines[i], color, x, y, kerning_);
        }
    };
    if (shadow_) {
        if (outlineFont)
            drawPass(outlineFont, shadowColor_, shadowX, -shadowY, 0);
        drawPass(font, shadowColor_, shadowX, -shadowY, outline);
    }
    if (outlineFont)
        drawPass(outlineFont, outlineColor_, 0, 0, 0);
    drawPass(font, textColor_, 0, 0, outline);
    layout.texture = Texture::createFromSurface(surface, "label:" + getShownString());
    return true;
}

bool Label::prepareToDraw() {
    return makeTexture();
}

void Label::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!layout_ || layout_->lines.empty() || contentSize_.width <= 0 || contentSize_.height <= 0)
        return;
    makeTexture();
    Texture* texture = layout_->texture.get();
    if (!texture)
        return;
    const Padding pad = shadowPadding();
    const int padLeft = pad.left, padTop = pad.top;
    const float w = static_cast<float>(texture->getPixelsWide());
    const float h = static_cast<float>(texture->getPixelsHigh());
    // The box's top edge lines up with the content's top; the picture may reach a little below it.
    const float left = -static_cast<float>(padLeft);
    const float topY = contentSize_.height + static_cast<float>(padTop);
    Vec2 corners[4] = {nodeToWorld.apply(Vec2(left, topY - h)), nodeToWorld.apply(Vec2(left + w, topY - h)),
                       nodeToWorld.apply(Vec2(left + w, topY)), nodeToWorld.apply(Vec2(left, topY))};
    static constexpr Vec2 uvs[4] = {Vec2(0, 1), Vec2(1, 1), Vec2(1, 0), Vec2(0, 0)};
    Color3B color = getDisplayedColor();
    renderer.drawQuad(texture, corners, uvs, Color4B{color.r, color.g, color.b, getDisplayedOpacity()});
}

void Label::collectTextures(std::vector<Texture*>& out) const {
    if (layout_ && layout_->texture)
        out.push_back(layout_->texture.get());
}

void Label::writeDumpFields(JsonWriter& out) const {
    out.field("text", std::string_view(getShownString()));
    out.field("fontSize", static_cast<double>(fontSize_));
}

} // namespace engine
