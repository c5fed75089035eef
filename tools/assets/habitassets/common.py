"""Shared state and helpers: output folder, fonts, deterministic saving, the manifest registry."""
import io
import json
import os
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REPO_DIR = os.path.dirname(os.path.dirname(TOOLS_DIR))
OUT_DIR = os.path.join(REPO_DIR, "assets")

NANUM_DIR = "/usr/share/fonts/truetype/nanum"
FONT_ROUND = os.path.join(NANUM_DIR, "NanumSquareRoundB.ttf")
FONT_BOLD = os.path.join(NANUM_DIR, "NanumSquareB.ttf")
# The popups' font (consent rows, message boxes): narrow enough that the longest consent row at size 20 ends
# inside its 500-point touch area.
FONT_POPUP = os.path.join(NANUM_DIR, "NanumSquareR.ttf")

# Everything written is recorded here; manifest.py turns it into assets/manifest.json.
MANIFEST = {"files": set(), "sheets": {}, "skeletons": {}, "tables": {}}

# Palette shared by all pictures so screens look like one game.
BROWN = (73, 42, 21)
CREAM = (255, 248, 230)
WHITE = (255, 255, 255)
SKY = (150, 215, 250)
MINT = (120, 220, 190)
PINK = (255, 150, 180)
YELLOW = (255, 215, 80)
ORANGE = (255, 160, 60)
GREEN = (110, 200, 90)
BLUE = (80, 150, 240)
PURPLE = (170, 120, 230)
RED = (240, 90, 80)


def rng(name):
    """A random generator seeded by a name, so every picture is reproducible on its own."""
    return random.Random(sum((i + 1) * ord(c) for i, c in enumerate(name)))


def out_path(rel):
    path = os.path.join(OUT_DIR, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def record(rel):
    MANIFEST["files"].add(rel.replace(os.sep, "/"))


def write_if_changed(path, data):
    """Writes only when the content changed, so re-runs leave files (and git) untouched."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def write_bytes(rel, data):
    write_if_changed(out_path(rel), data)
    record(rel)


def write_text(rel, text):
    write_bytes(rel, text.encode("utf-8"))


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, "PNG", optimize=True)
    return buf.getvalue()


def save_png(rel, img):
    if img.mode not in ("RGBA", "RGB", "P", "L", "LA"):
        img = img.convert("RGBA")
    write_bytes(rel, png_bytes(img))


def save_jpg(rel, img, quality=85):
    buf = io.BytesIO()
    img.convert("RGB").save(buf, "JPEG", quality=quality, optimize=True)
    write_bytes(rel, buf.getvalue())


_font_cache = {}


def font(size, path=FONT_ROUND):
    key = (path, size)
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(path, size)
    return _font_cache[key]


def canvas(w, h, color=(0, 0, 0, 0)):
    img = Image.new("RGBA", (w, h), color)
    return img, ImageDraw.Draw(img)


def dump_json(obj):
    return json.dumps(obj, ensure_ascii=False, indent=1, sort_keys=False) + "\n"


# ---------------------------------------------------------------- drawing primitives


def shade(color, amount):
    """Lighter (amount > 0) or darker (amount < 0) version of an RGB(A) colour."""
    r, g, b = color[:3]
    if amount >= 0:
        r, g, b = (int(c + (255 - c) * amount) for c in (r, g, b))
    else:
        r, g, b = (int(c * (1 + amount)) for c in (r, g, b))
    return (r, g, b) + tuple(color[3:])


def rounded(draw, box, radius, fill, outline=None, width=0):
    draw.rounded_rectangle(box, radius=radius, fill=fill, outline=outline, width=width)


def soft_shadow(img, box, radius, offset=6, alpha=90, blur=6):
    """Paints a blurred dark rounded rectangle under a panel."""
    w, h = img.size
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    x0, y0, x1, y1 = box
    d.rounded_rectangle((x0, y0 + offset, x1, y1 + offset), radius=radius, fill=(60, 30, 10, alpha))
    layer = layer.filter(ImageFilter.GaussianBlur(blur))
    img.alpha_composite(layer)


def button(w, h, color, text=None, size=None, radius=None, text_color=WHITE):
    """A glossy rounded button with a darker rim and an optional centred label."""
    img, d = canvas(w, h)
    r = radius if radius is not None else h // 2 - 2
    rounded(d, (2, 6, w - 3, h - 2), r, shade(color, -0.35))
    rounded(d, (2, 2, w - 3, h - 7), r, color)
    rounded(d, (8, 6, w - 9, h // 2 - 2), max(2, r - 6), shade(color, 0.35))
    if text:
        label(d, (w // 2, h // 2 - 3), text, size or int(h * 0.45), text_color, outline=shade(color, -0.45))
    return img


def label(draw, center, text, size, fill, outline=None, stroke=2, fnt=None, anchor="mm"):
    f = fnt or font(size)
    if outline is not None:
        draw.text(center, text, font=f, fill=fill, anchor=anchor, stroke_width=stroke, stroke_fill=outline,
                  align="center")
    else:
        draw.text(center, text, font=f, fill=fill, anchor=anchor, align="center")


def panel(w, h, fill=CREAM, rim=ORANGE, radius=36, shadow=True):
    """A popup panel: a rounded board with a coloured rim and a soft shadow."""
    img, d = canvas(w, h)
    if shadow:
        soft_shadow(img, (8, 8, w - 9, h - 15), radius)
    d = ImageDraw.Draw(img)
    rounded(d, (4, 4, w - 5, h - 13), radius, rim)
    rounded(d, (14, 14, w - 15, h - 23), radius - 10, fill)
    return img


def star(draw, cx, cy, r_out, r_in, fill, outline=None, width=0, points=5, rotation=-90):
    import math
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rotation + i * 180 / points)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    draw.polygon(pts, fill=fill, outline=outline, width=width)


def gradient(w, h, top, bottom):
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        d.line([(0, y), (w, y)], fill=c)
    return img
