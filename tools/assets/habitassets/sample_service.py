"""Pictures served by the sample service (the start-up data names them): header buttons, event posters and
promoted-app posters. The event posters carry text, so each has a Korean and an English version
(event_N.png, event_N_en.png); the promoted-app posters carry none (the popup writes the caption). No poster
paints a button: the popups add their own, and a painted one would be a button that does nothing."""

from PIL import ImageDraw

from . import characters as ch
from .common import (BLUE, GREEN, MINT, PINK, RED, WHITE, YELLOW, canvas, gradient, label, rng, rounded, save_png,
                     shade, star)

FOLDER = "sample-service/pictures/"


def header_buttons():
    img, d = canvas(100, 80)
    rounded(d, (2, 6, 97, 77), 20, (170, 30, 30))
    rounded(d, (2, 2, 97, 72), 20, RED)
    d.polygon([(40, 20), (40, 54), (68, 37)], fill=WHITE)
    save_png(FOLDER + "youtube.png", img)
    img, d = canvas(100, 80)
    rounded(d, (2, 6, 97, 77), 20, (60, 120, 60))
    rounded(d, (2, 2, 97, 72), 20, GREEN)
    for i, c in enumerate((YELLOW, PINK, BLUE, WHITE)):
        x, y = 30 + (i % 2) * 40, 22 + (i // 2) * 28
        rounded(d, (x - 12, y - 10, x + 12, y + 10), 6, c)
    save_png(FOLDER + "more_apps.png", img)


def poster(w, h, top, bottom, seed):
    img = gradient(w, h, top, bottom)
    d = ImageDraw.Draw(img)
    r = rng(seed)
    for _ in range(18):
        x, y = r.randint(0, w), r.randint(0, h)
        star(d, x, y, r.randint(6, 12), 4, (255, 255, 255, 140))
    return img


# The texts of the event posters, per language (file suffix, title, subtitle, bottom line, badge).
EVENT_TEXTS = {
    "": ("양치 스티커 이벤트", "매일 양치하고 스티커를 모아요!", "새 친구가 왔어요!", "같이 양치해요", "짠!"),
    "_en": ("Brushing Sticker Event", "Collect a sticker every day!", "A new friend is here!",
            "Let's brush together", "NEW"),
}


def event_posters():
    for suffix, (title1, line1, title2, line2, badge) in EVENT_TEXTS.items():
        # event 1: a sticker event with a toothbrush and stars
        img = poster(600, 400, (255, 200, 120), (255, 150, 170), "event1")
        d = ImageDraw.Draw(img)
        rounded(d, (20, 20, 579, 379), 36, None, outline=WHITE, width=6)
        label(d, (300, 78), title1, 44 if suffix == "" else 40, WHITE, outline=(200, 90, 60), stroke=4)
        for i, c in enumerate((YELLOW, MINT, (160, 200, 255))):
            x = 150 + i * 150
            d.ellipse((x - 55, 140, x + 55, 250), fill=c, outline=WHITE, width=5)
            star(d, x, 195, 34, 15, WHITE)
        label(d, (300, 282), line1, 26, (120, 60, 40))
        b = ch.toothbrush(220)
        img.alpha_composite(b, (190, 296))
        save_png(FOLDER + "event_1" + suffix + ".png", img)
        # event 2: news of a new character
        img = poster(600, 400, (140, 200, 255), (170, 140, 240), "event2")
        d = ImageDraw.Draw(img)
        rounded(d, (20, 20, 579, 379), 36, None, outline=WHITE, width=6)
        label(d, (300, 70), title2, 46 if suffix == "" else 42, WHITE, outline=(80, 80, 180), stroke=4)
        label(d, (300, 118), line2, 28, (40, 40, 110))
        c = ch.character("toothy", 0.9, mouth_state="teeth", arms_up=True)
        img.alpha_composite(c, (300 - c.width // 2, 375 - c.height))
        d = ImageDraw.Draw(img)
        star(d, 110, 250, 62, 34, YELLOW, outline=(200, 90, 40), width=4)
        label(d, (110, 252), badge, 30 if suffix == "" else 34, (200, 90, 40))
        save_png(FOLDER + "event_2" + suffix + ".png", img)


def app_posters():
    """Promoted apps, 700 x 450; the popup writes the caption (white) near the top, so the top band is dark."""
    apps = [
        ("app_1.png", (120, 200, 255), "wumpo", "hands"),
        ("app_2.png", (110, 100, 200), "dabbin", "moon"),
        ("app_3.png", (255, 190, 100), "zimmi", "food"),
    ]
    for name, color, who, theme in apps:
        img = poster(700, 450, shade(color, 0.3), color, name)
        d = ImageDraw.Draw(img)
        rounded(d, (0, 0, 699, 110), 0, shade(color, -0.45))
        rounded(d, (12, 12, 687, 437), 36, None, outline=WHITE, width=6)
        c = ch.character(who, 0.9, mouth_state="teeth", eye_state="happy" if theme == "moon" else "open")
        img.alpha_composite(c, (120, 440 - c.height))
        d = ImageDraw.Draw(img)
        if theme == "hands":
            for i in range(10):
                rr = rng(name + str(i))
                x, y, s = rr.randint(380, 640), rr.randint(150, 400), rr.randint(14, 34)
                d.ellipse((x - s, y - s, x + s, y + s), fill=(255, 255, 255, 200), outline=(170, 220, 255), width=3)
        elif theme == "moon":
            d.ellipse((450, 150, 620, 320), fill=(255, 240, 160))
            d.ellipse((500, 130, 670, 300), fill=color)
            label(d, (450, 380), "Zzz", 50, WHITE, outline=shade(color, -0.4), stroke=3)
        else:
            d.ellipse((420, 230, 660, 420), fill=WHITE, outline=(220, 200, 180), width=5)
            d.ellipse((470, 260, 540, 330), fill=RED)
            d.ellipse((540, 290, 610, 360), fill=GREEN)
            d.ellipse((500, 330, 560, 390), fill=YELLOW)
        # Sparkles where the poster used to paint a "PLAY" button: the popup's own store button is the way in.
        for i in range(3):
            star(d, 470 + i * 70, 170 + (i % 2) * 24, 22, 9, (255, 255, 255, 220))
        save_png(FOLDER + name, img)


def build():
    header_buttons()
    event_posters()
    app_posters()
