"""Sprite sheets: property-list (format 2) + PNG page, frames packed by packing.pack."""
from xml.sax.saxutils import escape

from . import packing
from .common import MANIFEST, save_png, write_text

PLIST_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
              '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
              '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n')


def plist_text(rects, texture_name, page_size):
    lines = [PLIST_HEAD, "<dict>\n", "    <key>frames</key>\n", "    <dict>\n"]
    for name in sorted(rects):
        x, y, w, h = rects[name]
        lines += [
            "        <key>%s</key>\n" % escape(name),
            "        <dict>\n",
            "            <key>frame</key>\n            <string>{{%d,%d},{%d,%d}}</string>\n" % (x, y, w, h),
            "            <key>offset</key>\n            <string>{0,0}</string>\n",
            "            <key>rotated</key>\n            <false/>\n",
            "            <key>sourceColorRect</key>\n            <string>{{0,0},{%d,%d}}</string>\n" % (w, h),
            "            <key>sourceSize</key>\n            <string>{%d,%d}</string>\n" % (w, h),
            "        </dict>\n",
        ]
    lines += [
        "    </dict>\n",
        "    <key>metadata</key>\n",
        "    <dict>\n",
        "        <key>format</key>\n        <integer>2</integer>\n",
        "        <key>realTextureFileName</key>\n        <string>%s</string>\n" % escape(texture_name),
        "        <key>size</key>\n        <string>{%d,%d}</string>\n" % page_size,
        "        <key>textureFileName</key>\n        <string>%s</string>\n" % escape(texture_name),
        "    </dict>\n",
        "</dict>\n",
        "</plist>\n",
    ]
    return "".join(lines)


def sheet(rel_base, frames):
    """Writes rel_base + ".plist" and ".png" from {frame name: RGBA picture}; records its frames."""
    page, rects = packing.pack(sorted(frames.items()))
    png_name = rel_base.rsplit("/", 1)[-1] + ".png"
    save_png(rel_base + ".png", page)
    write_text(rel_base + ".plist", plist_text(rects, png_name, page.size))
    MANIFEST["sheets"][rel_base + ".plist"] = set(frames)


def build():
    # the sheets are drawn by front_sheets and game; this module only provides sheet()
    pass
