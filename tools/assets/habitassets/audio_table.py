"""Every sound file of the game: one table row per file, so adding a sound is one line."""
import tempfile

from . import sounds

# (file, kind): synthesised effects (kinds in sounds.effect)
EFFECTS = [
    ("sound/ui_base_1.mp3", "pop"),
    ("sound/ui_base_2.mp3", "click"),
    ("sound/ui_base_4.mp3", "start"),
]

# (file, language): the maker's jingle
JINGLES = [("lumiq.mp3", "ko"), ("lumiq_en.mp3", "en")]

# (file, tune, bass): looping music
MUSIC = [("back.mp3", sounds.MENU_TUNE, sounds.MENU_BASS)]

# (file, language, text): spoken lines
NARRATION = [
    ("title.mp3", "ko", "양치 친구들!"),
    ("title_en.mp3", "en", "Brushing Buddies!"),
]


def build(with_sound=True):
    from .common import record
    rows = [r[0] for r in EFFECTS + JINGLES + MUSIC + NARRATION]
    if not with_sound:
        for rel in rows:
            record(rel)
        return
    with tempfile.TemporaryDirectory() as tmp:
        for rel, kind in EFFECTS:
            sounds.effect(tmp, rel, kind)
        for rel, lang in JINGLES:
            sounds.jingle(tmp, rel, lang)
        for rel, tune, bass in MUSIC:
            sounds.music_loop(tmp, rel, tune, bass)
        for rel, lang, text in NARRATION:
            sounds.narration(tmp, rel, text, lang)
