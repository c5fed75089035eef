"""Every sound file of the game: one table row per file, so adding a sound is one line."""
import tempfile

from . import sounds

# (file, kind): synthesised effects (kinds in sounds.effect)
EFFECTS = [
    ("sound/ui_base_1.mp3", "pop"),
    ("sound/ui_base_2.mp3", "click"),
    ("sound/ui_base_4.mp3", "start"),
    ("sound/game_base_3.mp3", "fanfare"),
    ("sound/game_base_4.mp3", "end"),
    ("sound/game_base_5.mp3", "sparkle"),
]
for _lang in ("game5_0/", "game5_0_en/"):
    EFFECTS += [(_lang + "snd_paste.mp3", "boing"), (_lang + "snd_chika.mp3", "chika"),
                (_lang + "snd_gaggle.mp3", "gargle")]
    for _name, _happy in (("dabbin", "snd_dabbin_happy.mp3"), ("wumpo", "snd_happy.mp3"),
                          ("zimmi", "snd_happy.mp3"), ("dunka", "snd_dunka_happy.mp3")):
        EFFECTS.append((_lang + _name + "/" + _happy, "happy"))

# (file, language): the maker's jingle
JINGLES = [("lumiq.mp3", "ko"), ("lumiq_en.mp3", "en")]

# (file, tune, bass): looping music
MUSIC = [("back.mp3", sounds.MENU_TUNE, sounds.MENU_BASS),
         ("sound/play0.mp3", sounds.PLAY_TUNE, sounds.PLAY_BASS),
         ("sound/game_intro.mp3", sounds.INTRO_TUNE, sounds.INTRO_BASS),
         ("sound/end.mp3", sounds.END_TUNE, sounds.END_BASS)]

# (file, language, text): spoken lines
NARRATION = [
    ("title.mp3", "ko", "양치 친구들!"),
    ("title_en.mp3", "en", "Brushing Buddies!"),
]
# (file in the language folder, Korean, English): what the child hears in the game
GAME_LINES = [
    ("narr_op.mp3", "친구들이 양치를 하러 왔어요. 화면을 눌러서 시작해요!",
     "Our friends want to brush their teeth. Tap the screen to start!"),
    ("narr_ed.mp3", "참 잘했어요! 이가 반짝반짝 깨끗해졌어요.", "Well done! The teeth are sparkling clean."),
    ("narr_01.mp3", "친구가 졸고 있어요. 톡톡 눌러서 깨워 주세요!", "Our friend is sleepy. Tap to wake it up!"),
    ("narr_02.mp3", "칫솔을 잡고 쓱싹쓱싹 이를 닦아 주세요!", "Hold the toothbrush and brush the teeth!"),
    ("narr_03.mp3", "컵을 잡고 물로 헹궈 주세요!", "Pick up the cup and rinse with water!"),
    ("card_1000.mp3", "카드를 얻었어요!", "You got a card!"),
]
for _file, _ko, _en in GAME_LINES:
    NARRATION += [("game5_0/" + _file, "ko", _ko), ("game5_0_en/" + _file, "en", _en)]


# The peak of each kind of sound (1.0 = full scale). The mixer adds up whatever plays at once at its volume
# (1.0, music at 0.5 under a card) and clips the sum, so these are chosen such that the busiest moments of
# play add up to less than full scale however the peaks line up: the opening (menu music, opening music,
# the title line, the opening narration and the start and sparkle effects) and a card (the card voice over a
# narration, fanfare, happy tune and the music at half). The voice is compressed, so it stays clear over the
# quieter music. tests/assets checks the sum on traced play.
PEAKS = {"music": 0.14, "narration": 0.28, "effect": 0.12, "loop": 0.10, "jingle": 0.45}
LOOP_KINDS = ("chika", "gargle")


def build(with_sound=True):
    from .common import record
    rows = [r[0] for r in EFFECTS + JINGLES + MUSIC + NARRATION]
    if not with_sound:
        for rel in rows:
            record(rel)
        return
    with tempfile.TemporaryDirectory() as tmp:
        for rel, kind in EFFECTS:
            sounds.effect(tmp, rel, kind, PEAKS["loop" if kind in LOOP_KINDS else "effect"])
        for rel, lang in JINGLES:
            sounds.jingle(tmp, rel, lang, PEAKS["jingle"])
        for rel, tune, bass in MUSIC:
            sounds.music_loop(tmp, rel, tune, bass, PEAKS["music"])
        for rel, lang, text in NARRATION:
            sounds.narration(tmp, rel, text, lang, PEAKS["narration"])
