"""The habit game's assets: shared game sheets, faces, opening/ending pictures and the four stage folders."""
import math

from PIL import Image, ImageDraw

from . import characters as ch
from . import skeletons, texts
from .common import (BLUE, BROWN, CREAM, GREEN, MINT, ORANGE, PINK, PURPLE, WHITE, YELLOW, canvas, font, gradient,
                     label, png_bytes, rng, rounded, save_jpg, save_png, shade, star, write_bytes)
from .sheets import sheet

W, H = 1024, 614
LANGUAGE_FOLDERS = ("game5_0/", "game5_0_en/")
# The character sets of a round: (opening/ending picture number, characters)
SETS = ((1, ("dabbin", "wumpo")), (2, ("zimmi", "dunka")))

# Per stage: skeleton suffix, the index of the foam/icon frames in data_item (None: loose pictures), the happy
# sound, and the mouth of the brushing character relative to its position (brush rest point minus position).
STAGES = {
    "dabbin": {"suffix": "a", "index": 0, "happy": "snd_dabbin_happy.mp3", "mouth": (53, -27)},
    "zimmi": {"suffix": "a", "index": None, "happy": "snd_happy.mp3", "mouth": (45, -29)},
    "dunka": {"suffix": "b", "index": 1, "happy": "snd_dunka_happy.mp3", "mouth": (43, -5)},
    "wumpo": {"suffix": "a", "index": None, "happy": "snd_happy.mp3", "mouth": (38, -7)},
}
CARD_FRAMES = ("01.png", "02.png", "03.png", "04.png", "05.png")


# ------------------------------------------------------------------ shared game sheets


def effect_stars():
    """Ten frames of a star burst: stars fly out, grow, then fade."""
    frames = {}
    for k in range(10):
        img, d = canvas(120, 120)
        t = k / 9.0
        rr = 10 + 44 * t
        alpha = int(255 * (1 - max(0, t - 0.5) * 2)) if t > 0.5 else 255
        for i in range(6):
            a = i * math.pi / 3 + 0.3
            x, y = 60 + rr * math.cos(a), 60 + rr * math.sin(a)
            size = 6 + 8 * math.sin(math.pi * min(1, t * 1.2))
            color = (YELLOW, PINK, MINT)[i % 3] + (alpha,)
            star(d, x, y, size, size * 0.45, color)
        if k < 4:
            d.ellipse((60 - 8 - 6 * k, 60 - 8 - 6 * k, 60 + 8 + 6 * k, 60 + 8 + 6 * k), fill=(255, 255, 255, 200 - 50 * k))
        frames["effectStar%d.png" % k] = img
    return frames


def light_rays():
    img, d = canvas(500, 500)
    for i in range(16):
        a0 = math.radians(i * 22.5)
        a1 = math.radians(i * 22.5 + 11)
        pts = [(250, 250), (250 + 260 * math.cos(a0), 250 + 260 * math.sin(a0)),
               (250 + 260 * math.cos(a1), 250 + 260 * math.sin(a1))]
        d.polygon(pts, fill=(255, 240, 150, 150))
    # fade the rays out towards the edge
    mask = Image.new("L", (500, 500), 0)
    md = ImageDraw.Draw(mask)
    for r in range(250, 0, -5):
        md.ellipse((250 - r, 250 - r, 250 + r, 250 + r), fill=int(255 * (1 - r / 250.0) ** 0.6))
    img.putalpha(Image.composite(img.getchannel("A"), Image.new("L", (500, 500), 0), mask))
    return img


def item_slot():
    img, d = canvas(70, 70)
    rounded(d, (2, 2, 67, 67), 16, (255, 255, 255, 170), outline=(255, 190, 90), width=4)
    star(d, 35, 36, 16, 7, (255, 220, 150, 200))
    return img


def stop_button():
    img, d = canvas(96, 96)
    d.ellipse((3, 8, 92, 94), fill=(190, 80, 40))
    d.ellipse((3, 3, 92, 88), fill=ORANGE, outline=WHITE, width=5)
    d.rounded_rectangle((32, 26, 43, 64), radius=4, fill=WHITE)
    d.rounded_rectangle((53, 26, 64, 64), radius=4, fill=WHITE)
    return img


def shared_sheets():
    sheet("img_effect", effect_stars())
    sheet("data_game", {"item_slot.png": item_slot(), "light.png": light_rays(), "option.png": stop_button()})


# ------------------------------------------------------------------ faces


FACE_STYLES = [  # (skin, hair, hair style)
    ((255, 224, 196), (90, 55, 30), "short"),
    ((250, 215, 180), (40, 30, 30), "pigtails"),
    ((240, 200, 160), (120, 70, 30), "curly"),
    ((255, 230, 205), (200, 140, 60), "bob"),
    ((230, 185, 145), (30, 25, 25), "spiky"),
    ((255, 224, 196), (70, 40, 20), "bob"),
]
FACE_W, FACE_H, FACE_R = 200, 240, 88
FACE_CENTRE_Y = 140  # centre of the face circle inside the face picture (the hair sits above it)


def kid_face(idx, smile=True):
    skin, hair, style = FACE_STYLES[idx]
    img, d = canvas(FACE_W, FACE_H)
    cx, cy, r = FACE_W // 2, FACE_CENTRE_Y, FACE_R
    if style == "pigtails":
        for sx in (-1, 1):
            d.ellipse((cx + sx * 95 - 26, cy - 40, cx + sx * 95 + 26, cy + 30), fill=hair)
    if style == "bob":
        d.rounded_rectangle((cx - r - 10, cy - r - 14, cx + r + 10, cy + 40), radius=60, fill=hair)
    d.ellipse((cx - r - 8, cy - 10, cx - r + 14, cy + 24), fill=skin)  # ears
    d.ellipse((cx + r - 14, cy - 10, cx + r + 8, cy + 24), fill=skin)
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=skin, outline=shade(skin, -0.25), width=3)
    if style == "spiky":
        for i in range(7):
            x = cx - 80 + i * 27
            d.polygon([(x - 20, cy - 50), (x + 4, cy - r - 40), (x + 22, cy - 50)], fill=hair)
    elif style == "curly":
        for i in range(8):
            a = math.pi + i * math.pi / 7
            x, y = cx + (r - 5) * math.cos(a), cy - 15 + (r - 20) * math.sin(a)
            d.ellipse((x - 28, y - 28, x + 28, y + 28), fill=hair)
    else:
        d.chord((cx - r - 4, cy - r - 18, cx + r + 4, cy + r - 40), 180, 360, fill=hair)
        d.pieslice((cx - 60, cy - r - 10, cx + 40, cy - 20), 180, 300, fill=hair)
    # face
    for sx in (-1, 1):
        x = cx + sx * 34
        d.ellipse((x - 11, cy - 4, x + 11, cy + 18), fill=(50, 35, 30))
        d.ellipse((x - 5, cy - 1, x + 1, cy + 5), fill=WHITE)
        d.ellipse((cx + sx * 55 - 14, cy + 24, cx + sx * 55 + 14, cy + 38), fill=(255, 150, 150, 170))
    if smile:
        d.chord((cx - 32, cy + 22, cx + 32, cy + 68), 0, 180, fill=(170, 50, 60), outline=BROWN, width=3)
        d.rectangle((cx - 26, cy + 45, cx + 26, cy + 52), fill=WHITE)
    else:
        d.arc((cx - 22, cy + 28, cx + 22, cy + 58), 20, 160, fill=BROWN, width=4)
    return img


def face_offset_byte():
    """The signed distance that puts the face circle (not the picture centre) on the layout point: the code
    moves the picture down by scale x distance, so a face whose circle sits below the picture centre needs a
    negative distance."""
    return -(FACE_CENTRE_Y - FACE_H // 2)


def faces():
    for idx in range(6):
        data = png_bytes(kid_face(idx))
        if idx < 5:
            data += bytes([face_offset_byte() & 0xFF])
        write_bytes("face0_%d.png" % idx, data)


def face_circle_centre(values):
    """Where the face circle of a layout entry (x, y from the top, width, angle, id) lands, in picture
    coordinates (y down), by the code's placement rule; used to draw bodies under the faces."""
    x, y, width, angle, fid = values
    s = width / float(FACE_W)
    cx, cy = x, y
    if fid < 5:
        d = face_offset_byte()
        theta = math.radians(270 - angle)
        cx, cy = x + s * d * math.cos(theta), y - s * d * math.sin(theta)
    # the circle lies (FACE_CENTRE_Y - FACE_H/2) below the picture centre in the picture, scaled by |s|
    off = (FACE_CENTRE_Y - FACE_H / 2) * abs(s)
    rad = math.radians(angle)
    return cx - off * math.sin(rad), cy + off * math.cos(rad), FACE_R * abs(s)


# ------------------------------------------------------------------ opening and ending pictures


def kid_body(d, cx, neck_y, scale, shirt, pyjamas=False, holding_brush=False):
    """A child's body below a face (the face itself is placed by the game)."""
    s = scale
    d.rounded_rectangle((cx - 70 * s, neck_y + 5 * s, cx + 70 * s, neck_y + 190 * s), radius=int(50 * s), fill=shirt,
                        outline=shade(shirt, -0.3), width=3)
    d.rectangle((cx - 14 * s, neck_y - 10 * s, cx + 14 * s, neck_y + 14 * s), fill=(255, 220, 190))
    for sx in (-1, 1):
        d.rounded_rectangle((cx + sx * 62 * s - 18 * s, neck_y + 20 * s, cx + sx * 62 * s + 18 * s, neck_y + 140 * s),
                            radius=int(18 * s), fill=shirt, outline=shade(shirt, -0.3), width=3)
    if pyjamas:
        for i in range(4):
            y = neck_y + (40 + i * 38) * s
            star(d, cx - 25 * s + (i % 2) * 50 * s, y, 12 * s, 5 * s, YELLOW)


def bathroom(seed):
    img = gradient(W, H, (200, 235, 250), (170, 220, 245))
    d = ImageDraw.Draw(img)
    for y in range(0, 430, 48):
        d.line((0, y, W, y), fill=(185, 222, 240), width=2)
    for x in range(0, W, 48):
        d.line((x, 0, x, 430), fill=(185, 222, 240), width=2)
    d.rectangle((0, 430, W, H), fill=(240, 215, 170))
    for x in range(0, W, 90):
        d.line((x, 430, x - 40, H), fill=(225, 195, 150), width=3)
    return img, d


def opening_picture(number, names):
    img, d = bathroom("op%d" % number)
    # mirror with the reflection of the child (the mirrored face is placed into it)
    rounded(d, (560, 40, 860, 330), 40, (245, 250, 255), outline=(150, 120, 90), width=10)
    rounded(d, (575, 55, 845, 315), 30, (210, 240, 255))
    d.line((600, 80, 650, 60), fill=WHITE, width=6)
    mx, my, mr = face_circle_centre(texts.OPENING_MIRROR_FACE)
    kid_body(d, mx, my + mr, abs(texts.OPENING_MIRROR_FACE[2]) / 150.0 * 0.85, (120, 180, 255))
    rounded(d, (575, 55, 845, 315), 30, None, outline=(150, 120, 90), width=4)
    # sink counter in front of the mirror
    rounded(d, (520, 330, 900, 380), 18, WHITE, outline=(170, 180, 200), width=4)
    d.rectangle((560, 380, 860, 470), fill=(235, 240, 250), outline=(170, 180, 200), width=4)
    d.rectangle((700, 300, 716, 334), fill=(180, 190, 210))
    d.rectangle((700, 300, 740, 312), fill=(180, 190, 210))
    # the child, whose face the game places at the opening face point
    fx, fy, fr = face_circle_centre(texts.OPENING_FACE)
    kid_body(d, fx, fy + fr, 1.0, (120, 180, 255))
    brush = ch.toothbrush(150).rotate(60, expand=True, resample=Image.BICUBIC)
    img.alpha_composite(brush, (int(fx + 40), int(fy + fr + 10)))
    # the pair of friends of this round
    for i, name in enumerate(names):
        c = ch.character(name, 0.8, mouth_state="teeth", arms_up=(i == 1))
        x = 40 if i == 0 else 880
        y = 560 - c.height
        img.alpha_composite(c, (x - (0 if i == 0 else c.width // 2), y))
    # bubbles
    d = ImageDraw.Draw(img)
    r = rng("op%d" % number)
    for _ in range(12):
        x, y, rr = r.randint(380, 560), r.randint(60, 300), r.randint(8, 20)
        d.ellipse((x - rr, y - rr, x + rr, y + rr), outline=WHITE, width=3)
    return img


def ending_picture(number, names):
    img = gradient(W, H, (60, 70, 150), (140, 120, 200))
    d = ImageDraw.Draw(img)
    r = rng("ed%d" % number)
    for _ in range(40):
        x, y = r.randint(0, W), r.randint(0, 250)
        star(d, x, y, r.randint(4, 9), 3, (255, 245, 180))
    d.ellipse((850, 40, 950, 140), fill=(255, 245, 190))
    d.ellipse((880, 30, 980, 130), fill=(95, 90, 170))
    # bed
    fx, fy, fr = face_circle_centre(texts.ENDING_FACE)
    rounded(d, (250, 200, 780, 520), 50, (170, 110, 70))
    rounded(d, (230, fy + fr - 20, 800, 560), 40, (255, 255, 255))
    d.ellipse((fx - 140, fy - 40, fx + 140, fy + 90), fill=(255, 250, 240))  # pillow
    kid_body(d, fx, fy + fr, 0.9, (255, 170, 200), pyjamas=True)
    # blanket over the child
    rounded(d, (250, fy + fr + 60, 780, 560), 40, (120, 190, 255))
    for i in range(6):
        star(d, 300 + i * 85, fy + fr + 120, 16, 7, (255, 240, 150))
    for i, name in enumerate(names):
        c = ch.character(name, 0.75, eye_state="happy", mouth_state="teeth")
        x = 40 if i == 0 else W - 40 - c.width
        img.alpha_composite(c, (x, 580 - c.height))
    return img


def openings():
    for number, names in SETS:
        op = opening_picture(number, names)
        ed = ending_picture(number, names)
        for folder in LANGUAGE_FOLDERS:
            save_jpg(folder + "op_%d.jpg" % number, op)
            save_jpg(folder + "ed_%d.jpg" % number, ed)


# ------------------------------------------------------------------ stage pictures


def foam(seed, w=80, h=60):
    img, d = canvas(w, h)
    r = rng(seed)
    for _ in range(14):
        x, y, rr = r.randint(12, w - 12), r.randint(12, h - 12), r.randint(7, 14)
        d.ellipse((x - rr, y - rr, x + rr, y + rr), fill=(255, 255, 255, 235), outline=(190, 220, 250), width=2)
        d.ellipse((x - rr // 2, y - rr // 2, x - rr // 5, y - rr // 5), fill=(220, 240, 255))
    return img


# A touch picks the resting brush up only within PICK_UP_HALF points of the brushing character's position,
# and the brush rests with its picture's centre at the mouth (STAGES "mouth" from that position, y up). Every
# pixel of the brush lies inside that box for every stage, so pressing any part of it, the handle too, takes it.
PICK_UP_HALF = 100
BRUSH_MARGIN = 4


def brush_room():
    """How far the brush may reach from the mouth: (left, right, down, up) in points, for every stage."""
    mouths = [info["mouth"] for info in STAGES.values()]
    left = min(PICK_UP_HALF + mx for mx, _ in mouths) - BRUSH_MARGIN
    right = min(PICK_UP_HALF - mx for mx, _ in mouths) - BRUSH_MARGIN
    down = min(PICK_UP_HALF + my for _, my in mouths) - BRUSH_MARGIN
    up = min(PICK_UP_HALF - my for _, my in mouths) - BRUSH_MARGIN
    return left, right, down, up


def brush_sprite():
    """The toothbrush lying across the mouth: the bristles just right of the picture centre (the mouth), the
    handle reaching left towards the character's hand."""
    left, right, down, up = brush_room()
    b = ch.toothbrush(left + right, (255, 120, 150))
    bristles_y = b.height // 4  # middle of the bristles, which stand up from the head
    half_w = max(left, right)
    half_h = max(b.height - bristles_y, bristles_y)
    assert b.height - bristles_y <= down and bristles_y <= up, "the brush is too tall for its pick-up box"
    img, _ = canvas(2 * half_w, 2 * half_h)
    img.alpha_composite(b, (half_w - left, half_h - bristles_y))
    return img


# The gauge: its frame is centred on the gauge position and the bar fills the frame from the frame's left
# edge; the character icon and the completion mark behind it hang by their (0.2, 0.5) anchor point
# GAUGE_ICON_OFFSET points left of that centre. The icon is a disc round that anchor point and the frame
# starts just right of the disc, so the first strokes already show in the bar instead of under the icon.
GAUGE_ICON_OFFSET = 130
GAUGE_ICON_R = 35
GAUGE_H = 50
GAUGE_W = 2 * (GAUGE_ICON_OFFSET - GAUGE_ICON_R - 1)
GAUGE_ANCHOR_X = 0.2


def anchored_canvas(radius, height=None):
    """A picture whose anchor point (0.2, 0.5) is the centre of a circle of `radius`; returns it with that
    centre in picture coordinates."""
    w = int(round(radius / GAUGE_ANCHOR_X))
    h = height or 2 * radius
    img, d = canvas(w, h)
    return img, d, int(round(w * GAUGE_ANCHOR_X)), h // 2


def gauge_pictures(name):
    w, h = GAUGE_W, GAUGE_H
    rim = (120, 80, 50)
    # The left end is open: the icon's disc closes it, and the fill starts right at it.
    frame, d = canvas(w, h)
    rounded(d, (-30, 0, w - 1, h - 1), 24, rim)
    rounded(d, (-30, 6, w - 7, h - 7), 18, (255, 240, 220))
    bar, d = canvas(w, h)
    rounded(d, (-30, 8, w - 9, h - 9), 16, MINT)
    rounded(d, (-30, 11, w - 15, 22), 6, (190, 245, 225))
    mark, d, cx, cy = anchored_canvas(60)
    for i in range(12):
        a = math.radians(i * 30)
        d.polygon([(cx, cy), (cx + 60 * math.cos(a - 0.12), cy + 60 * math.sin(a - 0.12)),
                   (cx + 60 * math.cos(a + 0.12), cy + 60 * math.sin(a + 0.12))], fill=(255, 230, 100, 200))
    star(d, cx, cy, 34, 15, YELLOW, outline=WHITE, width=3)
    return frame, bar, mark


def face_icon(name):
    """The character's face in a disc centred on the icon's anchor point (see GAUGE_ICON_OFFSET)."""
    r = GAUGE_ICON_R
    img, d, cx, cy = anchored_canvas(r + 1)
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=WHITE, outline=shade(ch.CHARACTERS[name][0], -0.3), width=4)
    c = ch.character(name, 0.5)
    c = c.crop((0, 0, c.width, min(c.height, int(c.width * 0.9))))
    c.thumbnail((int(r * 1.55), int(r * 1.55)))
    img.alpha_composite(c, (cx - c.width // 2, cy - c.height // 2 + 3))
    return img


def cards(name):
    """The reward cards: 01 woke up, 02 brushed, 03 rinsed, and 04/05 the wake-up/brush cards drawn in the
    second style (used by the dunka stage)."""
    upright, _ = skeletons.cup_pictures()
    out = {}
    themes = {"01.png": ((255, 200, 90), "sun", 1), "02.png": ((120, 200, 255), "brush", 2),
              "03.png": ((130, 220, 160), "cup", 3), "04.png": ((255, 170, 120), "sun", 1),
              "05.png": ((190, 150, 240), "brush", 2)}
    for frame, (color, icon, number) in themes.items():
        img, d = canvas(300, 380)
        rounded(d, (4, 10, 295, 377), 30, shade(color, -0.35))
        rounded(d, (4, 4, 295, 370), 30, color)
        rounded(d, (20, 20, 279, 354), 22, (255, 255, 255, 235))
        star(d, 60, 60, 30, 13, YELLOW, outline=(220, 150, 30), width=3)
        label(d, (60, 62), str(number), 26, WHITE, outline=(200, 120, 20))
        if icon == "sun":
            d.ellipse((110, 50, 230, 170), fill=(255, 210, 60))
            for i in range(10):
                a = math.radians(i * 36)
                d.line((170 + 68 * math.cos(a), 110 + 68 * math.sin(a), 170 + 88 * math.cos(a), 110 + 88 * math.sin(a)),
                       fill=(255, 180, 40), width=8)
        elif icon == "brush":
            b = ch.toothbrush(200, (255, 120, 150)).rotate(25, expand=True, resample=Image.BICUBIC)
            img.alpha_composite(b, (150 - b.width // 2, 110 - b.height // 2))
        else:
            c = upright.resize((110, 134))
            img.alpha_composite(c, (150 - 55, 40))
        d = ImageDraw.Draw(img)
        ch_pic = ch.character(name, 0.7, eye_state="happy" if number == 3 else "open", mouth_state="teeth")
        ch_pic.thumbnail((190, 170))
        img.alpha_composite(ch_pic, (150 - ch_pic.width // 2, 345 - ch_pic.height))
        if frame in ("04.png", "05.png"):
            for i in range(3):
                star(d, 240, 60 + i * 40, 12, 5, (255, 255, 255))
        out[frame] = img
    return out


def bedroom(name):
    img = gradient(W, H, (255, 235, 210), (255, 220, 190))
    d = ImageDraw.Draw(img)
    for x in range(0, W, 60):
        d.rectangle((x, 0, x + 30, 420), fill=(255, 228, 200))
    # window with the morning sun
    rounded(d, (90, 60, 330, 260), 20, (255, 255, 255), outline=(170, 120, 80), width=8)
    d.rectangle((100, 70, 320, 250), fill=(170, 220, 255))
    d.ellipse((200, 120, 280, 200), fill=(255, 220, 90))
    d.line((210, 70, 210, 250), fill=(170, 120, 80), width=6)
    d.line((100, 160, 320, 160), fill=(170, 120, 80), width=6)
    d.rectangle((0, 420, W, H), fill=(200, 150, 110))
    # bed under the sleeping character (it sits at (530, 303) from the top)
    rounded(d, (300, 250, 760, 470), 40, (160, 100, 60))
    d.ellipse((380, 230, 680, 330), fill=(255, 250, 240))
    color = ch.CHARACTERS[name][0]
    rounded(d, (290, 380, 770, 500), 30, shade(color, 0.35))
    for i in range(5):
        star(d, 340 + i * 95, 440, 14, 6, WHITE)
    # clock and rug
    d.ellipse((830, 90, 950, 210), fill=WHITE, outline=(170, 120, 80), width=8)
    d.line((890, 150, 890, 108), fill=BROWN, width=6)
    d.line((890, 150, 920, 160), fill=BROWN, width=6)
    d.ellipse((760, 520, 1000, 600), fill=(255, 190, 200))
    return img


def bathroom_stage(name):
    img, d = bathroom("stage_" + name)
    # mirror behind the character, sink, shelf with the cup at (908, 389)
    rounded(d, (330, 40, 690, 300), 40, (245, 250, 255), outline=(150, 120, 90), width=10)
    rounded(d, (346, 56, 674, 284), 30, (215, 240, 255))
    d.line((370, 90, 430, 64), fill=WHITE, width=8)
    rounded(d, (280, 430, 740, 480), 18, WHITE, outline=(170, 180, 200), width=4)
    rounded(d, (820, 389, 1000, 410), 8, (200, 160, 120), outline=(160, 120, 80), width=3)
    d.polygon([(840, 410), (860, 410), (850, 440)], fill=(160, 120, 80))
    d.polygon([(960, 410), (980, 410), (970, 440)], fill=(160, 120, 80))
    # towel and a toothpaste on the shelf
    rounded(d, (40, 120, 150, 330), 20, shade(ch.CHARACTERS[name][0], 0.2))
    d.rectangle((30, 110, 160, 124), fill=(170, 120, 80))
    rounded(d, (820, 360, 880, 388), 10, WHITE, outline=(120, 170, 220), width=3)
    d.rectangle((830, 368, 866, 380), fill=MINT)
    return img


def held_cup():
    upright, _ = skeletons.cup_pictures()
    return upright.rotate(20, expand=True, resample=Image.BICUBIC)


def stage_folder(folder, name):
    info = STAGES[name]
    frame, bar, mark = gauge_pictures(name)
    upright, _ = skeletons.cup_pictures()
    items = {"02_b_2.png": brush_sprite(), "02_c_1.png": upright, "02_d_5.png": held_cup(),
             "02_e_1.png": frame, "02_e_2.png": bar, "02_e_3.png": mark}
    foam_a, foam_b, icon = foam(name + "a"), foam(name + "b", 70, 50), face_icon(name)
    if info["index"] is not None:
        i = info["index"]
        items.update({"02_b_1_%d.png" % i: foam_a, "02_b_4_%d.png" % i: foam_b, "02_e_4_%d.png" % i: icon})
    else:
        save_png(folder + "02_b_1.png", foam_a)
        save_png(folder + "02_b_4.png", foam_b)
        save_png(folder + "02_e_4.png", icon)
    sheet(folder + "data_item", items)
    sheet(folder + "data_card", cards(name))
    save_jpg(folder + "01_back.jpg", bedroom(name), 82)
    save_jpg(folder + "02_back.jpg", bathroom_stage(name), 82)
    suffix = info["suffix"]
    skeletons.intro_skeleton(folder + "habit_tooth_1_" + suffix, name)
    skeletons.brush_skeleton(folder + "habit_tooth_2_" + suffix, name, info["mouth"])
    skeletons.pour_skeleton(folder + "habit_tooth_2_d")


def build():
    shared_sheets()
    faces()
    openings()
    for lang in LANGUAGE_FOLDERS:
        for name in STAGES:
            stage_folder(lang + name + "/", name)
