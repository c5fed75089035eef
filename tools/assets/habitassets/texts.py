"""Text tables (XML "dict" of alternating key/string elements) and the game's scene layout files."""
import os
from xml.sax.saxutils import escape

from .common import MANIFEST, TOOLS_DIR, dump_json, write_text

# key: (Korean, English). Keys that the menu code reads are also listed in tools/assets/keys-menu.txt.
THEME = {
    "lang_change": ("언어를 English로 바꿀까요?", "Change the language to 한국어?"),
    "no": ("아니요", "No"),
    "yes": ("네", "Yes"),
    "finish": ("게임을 끝낼까요?", "Do you want to quit the game?"),
    "ok": ("확인", "OK"),
}

GAME = {
    "ask_exit": ("게임을 그만하고 나갈까요?", "Do you want to stop playing?"),
    "no": ("아니요", "No"),
    "yes": ("네", "Yes"),
}

# Scene layout of the opening and ending: captions and where faces go in op_*.jpg / ed_*.jpg
# (x, y from the top, width (negative = mirrored), angle, face id). The pictures of both character sets are
# drawn with the same child in the same place (see game.py), so one layout serves both.
OPENING_FACE = [318, 236, 150, 0, 0]
OPENING_MIRROR_FACE = [706, 182, -110, 0, 0]
ENDING_FACE = [512, 215, 170, 8, 5]
# The ending caption is centred on y = 80 (line height 45), but a tap restarts only above the bottom 100
# points: blank last lines lift its words above that line (two lines of words and four blank ones put the
# words between y = 125 and 215), so tapping the words restarts too.
ENDING_BLANK_LINES = "\n" * 4
CAPTIONS = {
    "": ("친구들과 함께 양치를 해 볼까요?", "반짝반짝 깨끗해졌어요!\n다시 하려면 화면을 눌러요." + ENDING_BLANK_LINES),
    "_en": ("Let's brush our teeth with friends!", "Sparkling clean teeth!\nTap to play again." + ENDING_BLANK_LINES),
}


def table_text(entries):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<dict>"]
    for key, value in entries:
        lines.append("    <key>%s</key>" % escape(key))
        lines.append("    <string>%s</string>" % escape(value))
    lines.append("</dict>")
    return "\n".join(lines) + "\n"


def _extra_keys(file_name):
    """Keys other helpers asked for in tools/assets/<file_name> (one a line); they get the key as text
    until someone writes real texts into the tables above."""
    path = os.path.join(TOOLS_DIR, file_name)
    if not os.path.exists(path):
        return []
    keys = []
    for line in open(path, encoding="utf-8"):
        k = line.split("#", 1)[0].strip()
        if k:
            keys.append(k)
    return keys


def write_table(rel, entries):
    write_text(rel, table_text(entries))
    MANIFEST["tables"][rel] = {k for k, _ in entries}


def build():
    for base, table, extra in (("strings_theme", THEME, "keys-menu.txt"), ("strings_game", GAME, "keys-game.txt")):
        keys = list(table) + [k for k in _extra_keys(extra) if k not in table]
        for suffix, idx in (("", 0), ("_en", 1)):
            write_table(base + suffix + ".xml", [(k, table[k][idx] if k in table else k) for k in keys])
    for suffix, (op_text, ed_text) in CAPTIONS.items():
        doc = {"opText": op_text, "edText": ed_text, "opVal": OPENING_FACE, "opSubVal": OPENING_MIRROR_FACE,
               "edVal": ENDING_FACE}
        write_text("game5_0%s/strings.json" % suffix, dump_json(doc))
