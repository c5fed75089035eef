"""What helps a child who is stuck or cannot read: the idle hint's pointing hand and pulse ring, the spoken
line of the ending's hint, and the tick and cross that tell a message box's "yes" from its "no"."""
import tempfile

from . import sounds
from .common import BROWN, GREEN, RED, WHITE, YELLOW, canvas, record, save_png, shade

# The hand's fingertip, in pixels from the picture's top-left corner; the game puts this point on what the
# child should touch (IdleHint.cpp: kFingertip, as a share of the picture's size).
HAND_SIZE = (96, 120)
HAND_TIP = (34, 6)

# (file in the language folder, Korean, English): the ending's hint
HINT_LINES = [
    ("narr_hint_ed.mp3", "그림을 톡 누르면 다시 놀 수 있어요!", "Tap the picture to play again!"),
]


def hand():
    """A cartoon hand pointing up with its index finger, white with a brown outline."""
    w, h = HAND_SIZE
    img, d = canvas(w, h)
    outline = BROWN
    skin = (255, 236, 214)
    tx, ty = HAND_TIP
    # the index finger, from its tip down to the palm
    d.rounded_rectangle((tx - 14, ty, tx + 14, ty + 70), radius=14, fill=skin, outline=outline, width=4)
    # the palm with the folded fingers
    d.rounded_rectangle((tx - 16, ty + 44, tx + 54, ty + 108), radius=22, fill=skin, outline=outline, width=4)
    for i in range(3):
        x = tx + 14 + i * 14
        d.rounded_rectangle((x - 1, ty + 44, x + 15, ty + 70), radius=8, fill=skin, outline=outline, width=3)
    # the thumb across the palm
    d.rounded_rectangle((tx - 24, ty + 66, tx + 10, ty + 88), radius=11, fill=skin, outline=outline, width=4)
    # the finger drawn again over the palm's outline, so it reads as one piece
    d.rounded_rectangle((tx - 10, ty + 4, tx + 10, ty + 66), radius=10, fill=skin)
    d.line((tx - 8, ty + 18, tx + 8, ty + 18), fill=shade(skin, -0.25), width=2)
    save_png("hint/hand.png", img)


def ring():
    """The pulse under the fingertip: a soft yellow ring."""
    img, d = canvas(120, 120)
    d.ellipse((6, 6, 113, 113), outline=shade(YELLOW, -0.1) + (255,), width=10)
    d.ellipse((18, 18, 101, 101), outline=WHITE + (170,), width=4)
    save_png("hint/ring.png", img)


def marks():
    """A green tick (yes) and a red cross (no), drawn on a message box's buttons beside their texts."""
    size = 36
    img, d = canvas(size, size)
    d.ellipse((1, 1, size - 2, size - 2), fill=GREEN, outline=shade(GREEN, -0.35), width=2)
    d.line((9, 18, 15, 25, 27, 11), fill=WHITE, width=5, joint="curve")
    save_png("image/toast/mark_yes.png", img)
    img, d = canvas(size, size)
    d.ellipse((1, 1, size - 2, size - 2), fill=RED, outline=shade(RED, -0.35), width=2)
    d.line((11, 11, 25, 25), fill=WHITE, width=5)
    d.line((25, 11, 11, 25), fill=WHITE, width=5)
    save_png("image/toast/mark_no.png", img)


def build(with_sound=True):
    hand()
    ring()
    marks()
    rows = []
    for rel, ko, en in HINT_LINES:
        rows += [("game5_0/" + rel, "ko", ko), ("game5_0_en/" + rel, "en", en)]
    if not with_sound:
        for rel, _, _ in rows:
            record(rel)
        return
    from .audio_table import PEAKS
    with tempfile.TemporaryDirectory() as tmp:
        for rel, lang, text in rows:
            sounds.narration(tmp, rel, text, lang, PEAKS["narration"])
