"""The web page's icons (assets/web/): the app icons of its manifest, the touch icon and the favicon.

The mark is the splash's: a smiling tooth in a sun with a toothbrush. They belong to the page, not to the
game's data: the web build leaves assets/web out of its data package and ships them beside index.html.
Usage: python3 -m habitassets.web_icons (from tools/assets), or through generate.py.
"""
import io
import os

from PIL import Image, ImageDraw

from . import characters as ch
from .common import OUT_DIR, gradient, png_bytes, write_if_changed

# Drawn once at this size, then scaled down, so every size is the same picture.
MASTER = 1024


def mark(size, inset):
    """The square icon: the sun-tooth mark on the splash's warm background, `inset` (0..1) kept free at
    each edge (a maskable icon keeps its mark in the middle 80 %)."""
    img = gradient(MASTER, MASTER, (255, 252, 240), (255, 226, 190)).convert("RGBA")
    d = ImageDraw.Draw(img)
    c = MASTER // 2
    r = int(MASTER * (0.5 - inset) * 0.92)
    d.ellipse((c - r, c - r, c + r, c + r), fill=(255, 205, 90))
    inner = int(r * 0.87)
    d.ellipse((c - inner, c - inner, c + inner, c + inner), fill=(255, 230, 150))
    tooth = ch.character("toothy", r / 140)
    img.alpha_composite(tooth, (c - tooth.width // 2, c - tooth.height // 2 + r // 16))
    brush = ch.toothbrush(int(r * 1.7)).rotate(30, expand=True, resample=Image.BICUBIC)
    img.alpha_composite(brush, (c + r // 3, c - r // 10))
    return img.resize((size, size), Image.LANCZOS)


def rounded(img, radius):
    """The icon with round corners (transparent outside), as installed icons look beside others."""
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, img.width - 1, img.height - 1), radius, fill=255)
    out = img.copy()
    out.putalpha(m)
    return out


def write(rel, data):
    # Not in the game's manifest: these files are the page's own.
    write_if_changed(os.path.join(OUT_DIR, rel), data)


def build():
    full = mark(512, 0.02)
    for size in (192, 512):
        write(f"web/icon-{size}.png", png_bytes(rounded(full.resize((size, size), Image.LANCZOS), size // 5)))
    # Maskable: full bleed, the mark inside the safe circle; the system cuts the shape.
    write("web/icon-maskable-512.png", png_bytes(mark(512, 0.12).convert("RGB")))
    write("web/apple-touch-icon.png", png_bytes(full.resize((180, 180), Image.LANCZOS).convert("RGB")))
    buf = io.BytesIO()
    rounded(full, 100).save(buf, "ICO", sizes=[(16, 16), (32, 32), (48, 48)])
    write("web/favicon.ico", buf.getvalue())


if __name__ == "__main__":
    build()
