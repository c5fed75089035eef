"""The parental gate: its board, the digit key, the grown-up picture and the line spoken to the child."""
import tempfile

from .common import (BLUE, BROWN, CREAM, ORANGE, WHITE, YELLOW, canvas, panel, record, save_png, shade)

GATE = "common/img/popup/gate/"

# (file, language, text): what the child hears when the gate comes up
LINES = [
    ("sound/gate_ask.mp3", "ko", "어른에게 도와 달라고 하세요."),
    ("sound/gate_ask_en.mp3", "en", "Ask a grown-up to help."),
]


def board():
    save_png(GATE + "panel.png", panel(680, 470, fill=CREAM, rim=ORANGE))


def key():
    """A round key; the digit is a label the game puts on it, so one picture serves every digit."""
    img, d = canvas(84, 84)
    d.ellipse((2, 8, 81, 83), fill=shade(BLUE, -0.35))
    d.ellipse((2, 2, 81, 77), fill=BLUE, outline=WHITE, width=4)
    d.ellipse((16, 9, 67, 34), fill=shade(BLUE, 0.35))
    save_png(GATE + "key.png", img)


def grown_up():
    """A grown-up holding a child's hand: the picture tells a pre-reader who this screen is for."""
    img, d = canvas(150, 150)
    d.ellipse((4, 4, 146, 146), fill=shade(YELLOW, 0.4))
    # the grown-up
    d.ellipse((34, 16, 74, 56), fill=(250, 210, 170), outline=BROWN, width=3)
    d.rounded_rectangle((28, 58, 80, 122), radius=16, fill=(240, 110, 90), outline=BROWN, width=3)
    d.rectangle((38, 118, 50, 140), fill=BROWN)
    d.rectangle((58, 118, 70, 140), fill=BROWN)
    # the child
    d.ellipse((94, 56, 124, 86), fill=(250, 210, 170), outline=BROWN, width=3)
    d.rounded_rectangle((90, 86, 128, 126), radius=12, fill=(110, 200, 90), outline=BROWN, width=3)
    d.rectangle((98, 124, 106, 140), fill=BROWN)
    d.rectangle((112, 124, 120, 140), fill=BROWN)
    # holding hands
    d.line((80, 92, 92, 100), fill=BROWN, width=5)
    d.ellipse((42, 30, 48, 36), fill=BROWN)
    d.ellipse((60, 30, 66, 36), fill=BROWN)
    d.ellipse((102, 66, 106, 70), fill=BROWN)
    d.ellipse((112, 66, 116, 70), fill=BROWN)
    save_png(GATE + "grownup.png", img)


def build(with_sound=True):
    board()
    key()
    grown_up()
    if not with_sound:
        for rel, _lang, _text in LINES:
            record(rel)
        return
    from . import audio_table, sounds
    with tempfile.TemporaryDirectory() as tmp:
        for rel, lang, text in LINES:
            sounds.narration(tmp, rel, text, lang, audio_table.PEAKS["narration"])
