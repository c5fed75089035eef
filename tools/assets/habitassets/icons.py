"""The desktop icon: the splash's logo mark (the smiling tooth in a sun with a toothbrush) on a rounded tile,
drawn once large and scaled down to each hicolor size. Written to dist/icons/hicolor/<N>x<N>/apps/, which
`cmake --install` copies to share/icons/; the 64 x 64 one is also the window's icon (built into the program).
Not an asset of the game, so it stays out of assets/ and its manifest.
"""
import os

from PIL import Image, ImageDraw

from . import characters as ch
from .common import REPO_DIR, gradient, png_bytes, shade, write_if_changed

APP_ID = "com.habitgame.brushteeth"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
ICON_DIR = os.path.join(REPO_DIR, "dist", "icons", "hicolor")
MASTER = 1024


def master():
    """The icon at 1024 x 1024: a warm tile, the sun disc, the tooth and its brush."""
    tile = gradient(MASTER, MASTER, (255, 236, 200), (255, 196, 130))
    mask = Image.new("L", (MASTER, MASTER), 0)
    ImageDraw.Draw(mask).rounded_rectangle((40, 40, MASTER - 41, MASTER - 41), radius=200, fill=255)
    img = Image.new("RGBA", (MASTER, MASTER), (0, 0, 0, 0))
    img.paste(tile, (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((40, 40, MASTER - 41, MASTER - 41), radius=200, outline=shade((255, 160, 60), -0.2),
                        width=18)
    c = MASTER // 2
    d.ellipse((c - 400, c - 400, c + 400, c + 400), fill=(255, 205, 90))
    d.ellipse((c - 350, c - 350, c + 350, c + 350), fill=(255, 230, 150))
    tooth = ch.character("toothy", 2.5)
    img.alpha_composite(tooth, (c - tooth.width // 2 - 50, c - tooth.height // 2 + 10))
    # The brush leans on the tooth's right, its head up and inside the tile.
    # Drawn small and enlarged, so its outlines stay visible at 32 pixels.
    brush = ch.toothbrush(160)
    brush = brush.resize((brush.width * 3, brush.height * 3), Image.BICUBIC)
    brush = brush.rotate(35, expand=True, resample=Image.BICUBIC)
    img.alpha_composite(brush, (MASTER - 110 - brush.width, MASTER - 110 - brush.height))
    return img


def build():
    big = master()
    for size in SIZES:
        icon = big.resize((size, size), Image.LANCZOS)
        write_if_changed(os.path.join(ICON_DIR, f"{size}x{size}", "apps", APP_ID + ".png"), png_bytes(icon))
