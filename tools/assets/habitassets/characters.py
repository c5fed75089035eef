"""The game's cartoon characters, drawn from parts so pictures and skeletons share one look.

Every character is a round body (with its own ears, horns or spikes), big eyes, a mouth with teeth and two
arms. Parts are drawn at a base scale of 1.0 where the body is 200 x 220 pixels; PART_LAYOUT says where each
part's centre sits relative to the body's centre (y grows downwards, as in pictures).
"""
from PIL import Image, ImageDraw

from .common import BROWN, WHITE, shade

# name: (body colour, belly colour, kind of head decoration)
CHARACTERS = {
    "dabbin": ((255, 160, 190), (255, 225, 235), "bunny"),
    "wumpo": ((110, 170, 245), (215, 235, 255), "bear"),
    "zimmi": ((120, 205, 110), (220, 245, 200), "dino"),
    "dunka": ((255, 175, 70), (255, 235, 190), "cat"),
    "toothy": ((250, 250, 255), (235, 240, 255), "tooth"),
}

BODY_W, BODY_H = 200, 220
# Part centres relative to the body centre at scale 1 (x right, y down).
PART_LAYOUT = {
    "eyes": (0, -30),
    "mouth": (0, 28),
    "arm_l": (-98, 40),
    "arm_r": (98, 40),
}


def _s(v, scale):
    return int(round(v * scale))


def body(name, scale=1.0):
    """Body with decoration and belly, without face. Extra room above for ears: the picture is taller than
    the body; body_anchor() tells where the body centre lies in it."""
    color, belly, kind = CHARACTERS[name]
    top = _s(70, scale)
    w, h = _s(BODY_W + 20, scale), _s(BODY_H + 10, scale) + top
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    cx, cy = w // 2, top + _s(BODY_H / 2 + 5, scale)
    rim = shade(color, -0.35)
    lw = max(2, _s(5, scale))
    bw, bh = _s(BODY_W / 2, scale), _s(BODY_H / 2, scale)
    if kind == "bunny":
        for sx in (-1, 1):
            ex = cx + sx * _s(48, scale)
            d.ellipse((ex - _s(26, scale), cy - bh - _s(70, scale), ex + _s(26, scale), cy - bh + _s(40, scale)),
                      fill=color, outline=rim, width=lw)
            d.ellipse((ex - _s(12, scale), cy - bh - _s(52, scale), ex + _s(12, scale), cy - bh + _s(25, scale)),
                      fill=(255, 205, 220))
    elif kind == "bear":
        for sx in (-1, 1):
            ex, ey = cx + sx * _s(70, scale), cy - bh + _s(18, scale)
            d.ellipse((ex - _s(34, scale), ey - _s(34, scale), ex + _s(34, scale), ey + _s(34, scale)),
                      fill=color, outline=rim, width=lw)
            d.ellipse((ex - _s(17, scale), ey - _s(17, scale), ex + _s(17, scale), ey + _s(17, scale)), fill=belly)
    elif kind == "dino":
        for i, sx in enumerate((-50, -17, 17, 50)):
            x = cx + _s(sx, scale)
            y = cy - bh + _s(12 + abs(sx) * 0.35, scale)
            d.polygon([(x - _s(20, scale), y + _s(10, scale)), (x, y - _s(38, scale)),
                       (x + _s(20, scale), y + _s(10, scale))], fill=(255, 220, 90), outline=shade((255, 220, 90), -0.4))
    elif kind == "cat":
        for sx in (-1, 1):
            x = cx + sx * _s(62, scale)
            y = cy - bh + _s(30, scale)
            d.polygon([(x - _s(34, scale), y + _s(10, scale)), (x + sx * _s(8, scale), y - _s(62, scale)),
                       (x + _s(34, scale), y + _s(10, scale))], fill=color, outline=rim)
            d.polygon([(x - _s(17, scale), y + _s(2, scale)), (x + sx * _s(5, scale), y - _s(38, scale)),
                       (x + _s(17, scale), y + _s(2, scale))], fill=(255, 210, 170))
    elif kind == "tooth":
        # two roots at the bottom make the round body read as a tooth
        for sx in (-1, 1):
            x = cx + sx * _s(45, scale)
            d.ellipse((x - _s(38, scale), cy + bh - _s(60, scale), x + _s(38, scale), cy + bh + _s(5, scale)),
                      fill=color, outline=(170, 180, 210), width=lw)
    d.ellipse((cx - bw, cy - bh, cx + bw, cy + bh), fill=color, outline=rim if kind != "tooth" else (170, 180, 210),
              width=lw)
    d.ellipse((cx - _s(62, scale), cy + _s(5, scale), cx + _s(62, scale), cy + bh - _s(8, scale)), fill=belly)
    # cheeks
    for sx in (-1, 1):
        x, y = cx + sx * _s(62, scale), cy + _s(10, scale)
        d.ellipse((x - _s(16, scale), y - _s(10, scale), x + _s(16, scale), y + _s(10, scale)), fill=(255, 120, 140, 150))
    if kind == "tooth":
        d.ellipse((cx - _s(70, scale), cy - bh + _s(18, scale), cx - _s(40, scale), cy - bh + _s(48, scale)),
                  fill=(255, 255, 255))
    return img


def body_anchor(scale=1.0):
    """Body centre inside the picture returned by body()."""
    return (_s(BODY_W + 20, scale) // 2, _s(70, scale) + _s(BODY_H / 2 + 5, scale))


def eyes(state="open", scale=1.0):
    """Both eyes on one picture: "open" (big shiny eyes), "closed" (sleepy arcs) or "happy" (smiling arcs)."""
    w, h = _s(130, scale), _s(64, scale)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    lw = max(2, _s(6, scale))
    for sx in (-1, 1):
        x = w // 2 + sx * _s(36, scale)
        y = h // 2
        r = _s(26, scale)
        if state == "open":
            d.ellipse((x - r, y - r - _s(4, scale), x + r, y + r + _s(4, scale)), fill=WHITE, outline=BROWN, width=lw - 2)
            pr = _s(15, scale)
            d.ellipse((x - pr, y - pr + _s(3, scale), x + pr, y + pr + _s(3, scale)), fill=(40, 30, 30))
            hr = _s(6, scale)
            d.ellipse((x - _s(8, scale) - hr, y - _s(6, scale) - hr, x - _s(8, scale) + hr, y - _s(6, scale) + hr),
                      fill=WHITE)
        elif state == "closed":
            d.arc((x - r, y - r, x + r, y + r), 20, 160, fill=BROWN, width=lw)
        else:
            d.arc((x - r, y - _s(6, scale), x + r, y + r * 2 - _s(6, scale)), 200, 340, fill=BROWN, width=lw)
    return img


def mouth(state="smile", scale=1.0, dirty=False):
    """"smile" (closed smile), "open" (wide open with white teeth), "teeth" (grin showing teeth)."""
    w, h = _s(110, scale), _s(70, scale)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    lw = max(2, _s(5, scale))
    cx = w // 2
    if state == "smile":
        d.arc((cx - _s(30, scale), _s(-10, scale), cx + _s(30, scale), _s(40, scale)), 20, 160, fill=BROWN, width=lw)
    else:
        tall = _s(62 if state == "open" else 44, scale)
        box = (cx - _s(46, scale), _s(4, scale), cx + _s(46, scale), _s(4, scale) + tall)
        d.chord(box, 0, 180, fill=(150, 40, 60), outline=BROWN, width=lw - 1)
        d.rectangle((box[0] + _s(2, scale), box[1], box[2] - _s(2, scale), box[1] + lw), fill=BROWN)
        # top teeth row
        tw = _s(14, scale)
        for i in range(-2, 3):
            tx = cx + i * (tw + _s(2, scale))
            tooth_col = (230, 215, 120) if dirty and i % 2 == 0 else WHITE
            d.rounded_rectangle((tx - tw // 2, box[1] + lw, tx + tw // 2, box[1] + lw + _s(15, scale)), radius=_s(3, scale),
                                fill=tooth_col)
        d.ellipse((cx - _s(20, scale), box[3] - _s(24, scale), cx + _s(20, scale), box[3] - _s(4, scale)),
                  fill=(240, 110, 120))
    return img


def arm(name, scale=1.0):
    color = CHARACTERS[name][0]
    w, h = _s(44, scale), _s(80, scale)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((_s(3, scale), _s(3, scale), w - _s(3, scale), h - _s(3, scale)), radius=_s(20, scale),
                        fill=color, outline=shade(color, -0.35), width=max(2, _s(4, scale)))
    return img


def character(name, scale=1.0, eye_state="open", mouth_state="smile", arms_up=False, dirty=False):
    """The whole character on one transparent picture (for pictures that are not animated)."""
    b = body(name, scale)
    extra = _s(40, scale)
    img = Image.new("RGBA", (b.width + 2 * extra, b.height + extra), (0, 0, 0, 0))
    ax, ay = body_anchor(scale)
    ax += extra
    for side in ("arm_l", "arm_r"):
        a = arm(name, scale)
        if arms_up:
            a = a.rotate(150 if side == "arm_l" else -150, expand=True)
        else:
            a = a.rotate(-25 if side == "arm_l" else 25, expand=True)
        px, py = PART_LAYOUT[side]
        if arms_up:
            py -= 60
        img.alpha_composite(a, (ax + _s(px, scale) - a.width // 2, ay + _s(py, scale) - a.height // 2))
    img.alpha_composite(b, (extra, 0))
    for part, pic in (("eyes", eyes(eye_state, scale)), ("mouth", mouth(mouth_state, scale, dirty))):
        px, py = PART_LAYOUT[part]
        img.alpha_composite(pic, (ax + _s(px, scale) - pic.width // 2, ay + _s(py, scale) - pic.height // 2))
    return img.crop(img.getbbox())


def toothbrush(length=260, color=(80, 150, 240)):
    """A horizontal toothbrush, head (with bristles up) on the right."""
    w, h = length, max(40, length // 4)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    hy = h - h // 4
    d.rounded_rectangle((0, hy - h // 8, int(w * 0.72), hy + h // 8), radius=h // 8, fill=color,
                        outline=shade(color, -0.4), width=2)
    d.rounded_rectangle((int(w * 0.62), hy - h // 7, w - 2, hy + h // 7), radius=h // 7, fill=color,
                        outline=shade(color, -0.4), width=2)
    n = 7
    x0, x1 = int(w * 0.66), w - 8
    for i in range(n):
        x = x0 + (x1 - x0) * i // (n - 1)
        bc = WHITE if i % 2 == 0 else (170, 225, 255)
        d.rounded_rectangle((x - 4, hy - h // 7 - h // 2 + 6, x + 4, hy - h // 7 + 2), radius=3, fill=bc,
                            outline=(150, 170, 200))
    return img
