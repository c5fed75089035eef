"""Front screens: fonts, splash, consent, message box, main menu pictures and the popups."""
import shutil

from PIL import Image, ImageDraw, ImageFilter

from . import characters as ch
from .common import (BLUE, BROWN, CREAM, GREEN, MINT, ORANGE, PINK, PURPLE, SKY, WHITE, YELLOW, button, canvas,
                     font, FONT_BOLD, FONT_POPUP, gradient, label, panel, rng, rounded, save_jpg, save_png, shade,
                     star, write_bytes)

W, H = 1024, 614
LICENSE = "/usr/share/doc/fonts-nanum/copyright"


def fonts():
    for rel, src in (("common/font/marzel.ttf", FONT_POPUP), ("font/BMJUA_ttf.ttf", FONT_BOLD)):
        with open(src, "rb") as f:
            write_bytes(rel, f.read())
        with open(LICENSE, "rb") as f:
            write_bytes(rel.rsplit("/", 1)[0] + "/LICENSE-nanum.txt", f.read())


def sky_background(seed, top=(140, 210, 255), bottom=(225, 245, 255), hills=True):
    """A sunny outdoor background with clouds and rolling hills."""
    img = gradient(W, H, top, bottom)
    d = ImageDraw.Draw(img)
    r = rng(seed)
    for _ in range(5):
        x, y = r.randint(0, W), r.randint(30, 220)
        for k in range(4):
            dx, dy, rr = r.randint(-60, 60), r.randint(-15, 15), r.randint(28, 48)
            d.ellipse((x + dx - rr, y + dy - rr, x + dx + rr, y + dy + rr), fill=(255, 255, 255, 235))
    if hills:
        d.ellipse((-200, 420, 600, 900), fill=(130, 210, 110))
        d.ellipse((400, 440, 1300, 950), fill=(110, 195, 95))
        for _ in range(26):
            x, y = r.randint(0, W), r.randint(480, 600)
            c = r.choice([(255, 240, 120), (255, 170, 200), (255, 255, 255)])
            for a in range(5):
                import math
                px, py = x + 7 * math.cos(a * 1.256), y + 7 * math.sin(a * 1.256)
                d.ellipse((px - 5, py - 5, px + 5, py + 5), fill=c)
            d.ellipse((x - 4, y - 4, x + 4, y + 4), fill=(255, 190, 60))
    return img


def splash():
    img = gradient(W, H, (255, 252, 240), (255, 236, 210))
    d = ImageDraw.Draw(img)
    # logo mark: a smiling sun-tooth in a circle with a toothbrush
    cx, cy = W // 2, 240
    d.ellipse((cx - 120, cy - 120, cx + 120, cy + 120), fill=(255, 205, 90))
    d.ellipse((cx - 104, cy - 104, cx + 104, cy + 104), fill=(255, 230, 150))
    tooth = ch.character("toothy", 0.85)
    img.alpha_composite(tooth, (cx - tooth.width // 2, cy - tooth.height // 2 + 8))
    brush = ch.toothbrush(200).rotate(30, expand=True, resample=Image.BICUBIC)
    img.alpha_composite(brush, (cx + 40, cy - 10))
    d = ImageDraw.Draw(img)
    label(d, (W // 2, 440), "Little Habit Studio", 72, (255, 130, 70), outline=WHITE, stroke=5)
    label(d, (W // 2, 515), "작은 습관, 큰 웃음", 30, (150, 110, 80))
    save_jpg("splash.jpg", img)


# ------------------------------------------------------------------ consent scene

PRIVACY = "common/img/popup/privacy/"


def consent():
    bg = sky_background("privacy")
    d = ImageDraw.Draw(bg)
    for i, name in enumerate(("dabbin", "wumpo", "zimmi", "dunka")):
        c = ch.character(name, 0.6)
        x = [40, 150, 770, 880][i]
        bg.alpha_composite(c, (x, 430 - c.height // 2))
    save_jpg(PRIVACY + "background.jpg", bg.filter(ImageFilter.GaussianBlur(2)))
    for suffix in ("", "_en"):
        p = panel(800, 470)
        d = ImageDraw.Draw(p)
        # title ribbon behind the title text (ph - 65 from the bottom = y 65 from the top)
        rounded(d, (150, 35, 650, 95), 28, (255, 200, 110))
        rounded(d, (150, 35, 650, 88), 28, (255, 222, 150))
        # divider above the Accept button
        d.line((60, 305, 740, 305), fill=(240, 215, 180), width=3)
        save_png(PRIVACY + "popup%s.png" % suffix, p)
        # The English frame is wider so the View button (x 720 on the 800-wide popup) sits inside it.
        width = 700 if suffix == "" else 740
        view_x = 664 if suffix == "" else 720
        # The frame is drawn over the highlight (same depth, added later), so it is a rim with a clear middle.
        for sel in (False, True):
            img, d = canvas(width, 70)
            fill = (255, 206, 130) if sel else (255, 255, 255, 70)
            rim = ORANGE if sel else (230, 205, 170)
            rounded(d, (1, 1, width - 2, 68), 20, fill, outline=rim, width=4 if sel else 3)
            divider = view_x - 48 - (400 - width // 2)
            d.line((divider, 14, divider, 56), fill=rim, width=2)
            save_png(PRIVACY + ("form_select%s.png" if sel else "form%s.png") % suffix, img)
    img, d = canvas(40, 40)
    rounded(d, (2, 2, 37, 37), 8, WHITE, outline=(200, 170, 140), width=3)
    save_png(PRIVACY + "check.png", img)
    img, d = canvas(40, 40)
    rounded(d, (2, 2, 37, 37), 8, (255, 180, 60), outline=(220, 120, 30), width=3)
    d.line((9, 20, 17, 29, 31, 10), fill=WHITE, width=6, joint="curve")
    save_png(PRIVACY + "check_select.png", img)
    save_png(PRIVACY + "button_on.png", button(200, 64, (255, 150, 50)))
    save_png(PRIVACY + "button_off.png", button(200, 64, (190, 185, 180)))


# ------------------------------------------------------------------ message box and header


def toast():
    img, d = canvas(120, 120)
    rounded(d, (2, 2, 117, 117), 34, (255, 190, 90))
    rounded(d, (10, 10, 109, 109), 28, CREAM)
    save_png("image/toast/background.png", img)
    save_png("image/toast/button.png", button(180, 64, (255, 200, 80)))


def main_menu_pictures():
    bg = sky_background("main")
    d = ImageDraw.Draw(bg)
    # a bathroom sink on the grass to hint at tooth brushing, a title board top centre
    rounded(d, (330, 40, 800, 170), 40, (255, 255, 255, 230), outline=(255, 180, 90), width=6)
    # The title board is drawn twice: with the Korean title over its English name, and for English play with
    # the English title alone (main/brush_back_en.jpg), so an English-speaking child reads its own language.
    plain = bg.copy()
    label(d, (565, 88), "양치 친구들", 52, (255, 120, 80), outline=WHITE, stroke=4)
    label(d, (565, 142), "Brushing Buddies", 30, (80, 140, 220), outline=WHITE, stroke=3)
    label(ImageDraw.Draw(plain), (565, 105), "Brushing Buddies", 52, (255, 120, 80), outline=WHITE, stroke=4)
    for picture, name in ((bg, "main/brush_back.jpg"), (plain, "main/brush_back_en.jpg")):
        main_menu_scene(picture, name)


def main_menu_scene(bg, name):
    for x, character in ((60, "dabbin"), (830, "zimmi")):
        c = ch.character(character, 0.55, mouth_state="teeth")
        bg.alpha_composite(c, (x, 300))
    d = ImageDraw.Draw(bg)
    for i in range(9):
        r = rng("bubble%d" % i)
        x, y, rr = r.randint(280, 820), r.randint(200, 420), r.randint(8, 22)
        d.ellipse((x - rr, y - rr, x + rr, y + rr), outline=(255, 255, 255, 220), width=3)
        d.ellipse((x - rr // 2, y - rr // 2, x - rr // 4, y - rr // 4), fill=WHITE)
    save_jpg(name, bg)


def main_menu_buttons():
    # header plate behind the more-apps and video buttons
    img, d = canvas(260, 100)
    rounded(d, (4, 8, 255, 95), 30, (200, 120, 50))
    rounded(d, (4, 4, 255, 88), 30, (255, 200, 110))
    rounded(d, (14, 12, 245, 40), 14, (255, 225, 160))
    save_png("image/main/button_ad.png", img)
    # settings gear button
    img, d = canvas(90, 90)
    d.ellipse((3, 7, 86, 88), fill=(60, 120, 200))
    d.ellipse((3, 3, 86, 83), fill=BLUE)
    import math
    for k in range(8):
        a = k * math.pi / 4
        x, y = 45 + 25 * math.cos(a), 43 + 25 * math.sin(a)
        d.ellipse((x - 9, y - 9, x + 9, y + 9), fill=WHITE)
    d.ellipse((22, 20, 68, 66), fill=WHITE)
    d.ellipse((34, 32, 56, 54), fill=BLUE)
    save_png("image/main/button_setup.png", img)


# ------------------------------------------------------------------ popups


def notice_popups():
    for kind, icon in (("network", "icon_wifi.png"), ("maintenance", "icon_maintenance.png")):
        folder = "common/img/popup/%s/" % kind
        save_png(folder + "popup_back_3.png", panel(600, 400))
        img, d = canvas(120, 110)
        if kind == "network":
            for k, r in enumerate((52, 36, 20)):
                d.pieslice((60 - r * 1.0 - 0, 92 - r, 60 + r, 92 + r), 225, 315, fill=(255, 160, 60) if k % 2 == 0 else CREAM)
            d.arc((8, 40, 112, 144), 225, 315, fill=(255, 160, 60), width=14)
            d.arc((28, 60, 92, 124), 225, 315, fill=(255, 160, 60), width=14)
            d.ellipse((50, 82, 70, 102), fill=(255, 160, 60))
            d.line((20, 20, 100, 100), fill=(235, 80, 70), width=10)
        else:
            # a wrench crossed with a screwdriver
            d.rounded_rectangle((52, 10, 68, 100), radius=8, fill=(130, 140, 160))
            d.ellipse((38, 2, 82, 40), fill=(130, 140, 160))
            d.rectangle((53, 0, 67, 20), fill=(0, 0, 0, 0))
            d.line((20, 90, 100, 30), fill=(255, 160, 60), width=16)
            d.ellipse((88, 18, 112, 42), fill=(255, 160, 60))
        save_png(folder + icon, img)
        save_png(folder + "button.png", button(200, 64, (255, 150, 50)))
    folder = "common/img/popup/option/"
    save_png(folder + "popup_back_5.png", panel(670, 320))
    for lang, text, color in (("en", "EN", BLUE), ("kr", "한", (240, 100, 110))):
        img, d = canvas(110, 110)
        d.ellipse((4, 8, 105, 108), fill=shade(color, -0.3))
        d.ellipse((4, 4, 105, 102), fill=color)
        d.ellipse((16, 12, 93, 50), fill=shade(color, 0.3))
        label(d, (55, 55), text, 40, WHITE, outline=shade(color, -0.4), stroke=3)
        save_png(folder + "icon_setup_language_%s.png" % lang, img)
    img, d = canvas(110, 110)
    d.ellipse((4, 8, 105, 108), fill=(60, 150, 80))
    d.ellipse((4, 4, 105, 102), fill=GREEN)
    # a shield with a lock
    d.polygon([(55, 18), (85, 30), (82, 62), (55, 88), (28, 62), (25, 30)], fill=WHITE)
    d.rounded_rectangle((42, 46, 68, 68), radius=4, fill=GREEN)
    d.arc((45, 32, 65, 56), 180, 360, fill=GREEN, width=5)
    save_png(folder + "icon_setup_privacy.png", img)
    for folder in ("common/img/popup/option/", "common/img/popup/adpopup/"):
        save_png(folder + "button.png", button(200, 64, (255, 180, 60)))
        img, d = canvas(60, 60)
        d.ellipse((2, 5, 57, 58), fill=(190, 60, 50))
        d.ellipse((2, 2, 57, 55), fill=(240, 90, 80), outline=WHITE, width=4)
        d.line((19, 18, 40, 39), fill=WHITE, width=7)
        d.line((40, 18, 19, 39), fill=WHITE, width=7)
        save_png(folder + "button_close.png", img)


def build():
    fonts()
    splash()
    consent()
    toast()
    main_menu_pictures()
    main_menu_buttons()
    notice_popups()
    menu_sheets()


# ------------------------------------------------------------------ menu sprite sheets


def start_bar():
    """The wide START bar of the main menu."""
    img, d = canvas(520, 110)
    rounded(d, (4, 12, 515, 106), 46, (200, 90, 30))
    rounded(d, (4, 4, 515, 96), 46, (255, 140, 50))
    rounded(d, (20, 10, 500, 44), 20, (255, 185, 110))
    star(d, 70, 52, 30, 13, YELLOW, outline=(220, 140, 20), width=3)
    star(d, 450, 52, 30, 13, YELLOW, outline=(220, 140, 20), width=3)
    label(d, (260, 50), "START", 58, WHITE, outline=(190, 80, 20), stroke=4)
    return img


def loading_frames():
    """Three frames of a bouncing-bubbles loader (played 1, 2, 3, 2)."""
    frames = {}
    for k in range(3):
        img, d = canvas(160, 70)
        for i in range(3):
            up = 14 if i == k else 0
            c = (MINT, YELLOW, PINK)[i]
            x = 30 + i * 50
            d.ellipse((x - 18, 38 - up - 18, x + 18, 38 - up + 18), fill=c, outline=WHITE, width=3)
        frames["load_%d.png" % (k + 1)] = img
    return frames


def item_icons():
    """Small game-wide pictures kept cached for the game scene (the menu preloads them)."""
    frames = {}
    frames["item_brush.png"] = ch.toothbrush(120)
    img, d = canvas(70, 80)
    d.polygon([(8, 10), (62, 10), (54, 76), (16, 76)], fill=(120, 200, 255), outline=(60, 130, 200))
    d.rectangle((12, 30, 58, 40), fill=(200, 240, 255))
    frames["item_cup.png"] = img
    img, d = canvas(90, 50)
    rounded(d, (2, 10, 70, 40), 10, WHITE, outline=(120, 170, 220), width=3)
    rounded(d, (66, 16, 88, 34), 5, (80, 150, 240))
    d.rectangle((14, 18, 58, 32), fill=(120, 220, 190))
    frames["item_paste.png"] = img
    return frames


def item_badges():
    frames = {}
    for name, color in (("badge_star.png", YELLOW), ("badge_heart.png", PINK), ("badge_smile.png", MINT)):
        img, d = canvas(80, 80)
        d.ellipse((2, 2, 77, 77), fill=color, outline=WHITE, width=4)
        if "star" in name:
            star(d, 40, 42, 26, 11, WHITE)
        elif "heart" in name:
            d.ellipse((18, 22, 42, 46), fill=WHITE)
            d.ellipse((38, 22, 62, 46), fill=WHITE)
            d.polygon([(19, 38), (61, 38), (40, 62)], fill=WHITE)
        else:
            d.ellipse((26, 26, 34, 36), fill=BROWN)
            d.ellipse((46, 26, 54, 36), fill=BROWN)
            d.arc((22, 30, 58, 60), 20, 160, fill=BROWN, width=4)
        frames[name] = img
    return frames


def menu_sheets():
    from .sheets import sheet
    sheet("img_icon", {"start_bar2.png": start_bar(), **item_badges()})
    sheet("img_box", loading_frames())
    sheet("data_item", item_icons())
    sheet("data_item2", {"start_bar2_glow.png": start_bar().point(lambda v: min(255, v + 40))})
