"""Sounds: jingles and effects synthesised with sox, narration spoken by espeak-ng, all encoded by lame to
MP3 (mono, 64 kbit/s). Effects are tables of sox synth steps, so adding one is one line. Every file is
levelled to the peak its caller gives (see audio_table.PEAKS), measured on the encoded MP3."""
import math
import os
import subprocess
import tempfile

from .common import write_bytes

RATE = "44100"


def _run(args):
    # argument lists only: no shell, texts are passed as single arguments
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def _sox(args):
    # -R: repeatable mode (fixed seeds for noise and dither) so re-runs give identical audio
    _run(["sox", "-R"] + args)


def _tone(tmp, name, seconds, wave, freq, volume=0.5, effects=()):
    path = os.path.join(tmp, name + ".wav")
    freq_args = [str(freq)] if freq != "" else []
    _sox(["-n", "-r", RATE, "-c", "1", "-b", "16", path, "synth", str(seconds), wave] + freq_args
         + ["vol", str(volume)] + list(effects))
    return path


def _concat(tmp, name, parts):
    path = os.path.join(tmp, name + ".wav")
    _sox(parts + [path])
    return path


def _mix(tmp, name, parts):
    path = os.path.join(tmp, name + ".wav")
    _sox(["-m"] + parts + [path])
    return path


def _peak(path):
    """The largest sample magnitude of a sound file as sox decodes it (1.0 = full scale)."""
    out = subprocess.run(["sox", path, "-n", "stat"], check=True, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr
    values = {}
    for line in out.splitlines():
        key, _, value = line.partition(":")
        values[key.strip()] = value.strip()
    return max(float(values["Maximum amplitude"]), -float(values["Minimum amplitude"]))


# Encoding moves samples a little; the decoded file is held this far below its peak so that any decoder stays
# under it.
DECODER_HEADROOM = 0.97


def _encode(wav, rel, peak):
    """Scales `wav` so that its MP3 peaks at `peak` and writes that MP3 as `rel`."""
    target = peak * DECODER_HEADROOM
    gain_db = 20 * math.log10(target)
    with tempfile.TemporaryDirectory() as tmp:
        levelled = os.path.join(tmp, "levelled.wav")
        mp3 = os.path.join(tmp, "out.mp3")
        for _ in range(6):
            _sox([wav, levelled, "gain", "-n", "%.3f" % gain_db])
            _run(["lame", "--quiet", "-m", "m", "-b", "64", "--cbr", "--noreplaygain", levelled, mp3])
            got = _peak(mp3)
            if got <= target:
                break
            gain_db -= 20 * math.log10(got / target) + 0.05
        else:
            raise RuntimeError("cannot level %s below %.3f" % (rel, peak))
        with open(mp3, "rb") as f:
            write_bytes(rel, f.read())


NOTES = {"C4": 261.63, "D4": 293.66, "E4": 329.63, "F4": 349.23, "G4": 392.0, "A4": 440.0, "B4": 493.88,
         "C5": 523.25, "D5": 587.33, "E5": 659.25, "F5": 698.46, "G5": 783.99, "A5": 880.0, "C6": 1046.5, "R": 0}


def melody(tmp, name, notes, wave="triangle", volume=0.45):
    """A melody from (note, seconds) pairs; each note gets a short fade so it sounds plucked."""
    parts = []
    for i, (note, secs) in enumerate(notes):
        freq = NOTES[note]
        if freq == 0:
            path = os.path.join(tmp, "%s_%d.wav" % (name, i))
            _sox(["-n", "-r", RATE, "-c", "1", "-b", "16", path, "trim", "0", str(secs)])
        else:
            path = _tone(tmp, "%s_%d" % (name, i), secs, wave, freq, volume, ["fade", "q", "0.01", str(secs), str(secs * 0.6)])
        parts.append(path)
    return _concat(tmp, name, parts)


def speech(tmp, name, text, lang, speed=140, pitch=60):
    """Spoken text (espeak-ng), resampled to the common rate."""
    raw = os.path.join(tmp, name + "_raw.wav")
    voice = "ko" if lang == "ko" else "en-us"
    _run(["espeak-ng", "-v", voice + "+f3", "-s", str(speed), "-p", str(pitch), "-w", raw, "--", text])
    path = os.path.join(tmp, name + ".wav")
    # Compressed (quick attack, gentle ratio): the voice keeps its loudness over the music at a lower peak.
    _sox([raw, "-r", RATE, "-c", "1", "-b", "16", path, "norm", "-3",
          "compand", "0.001,0.1", "3:-50,-30,-20,-12,0,-9", "-2", "-90", "0.005", "norm", "-3"])
    return path


def pad(tmp, name, wav, before):
    path = os.path.join(tmp, name + ".wav")
    _sox([wav, path, "pad", str(before), "0"])
    return path


# ------------------------------------------------------------------ the game's sounds

JINGLE = [("C5", 0.16), ("E5", 0.16), ("G5", 0.16), ("C6", 0.4), ("R", 0.08), ("G5", 0.14), ("C6", 0.5)]

# (file, text, language): every narration of the game, in both languages
NARRATIONS = []


def jingle(tmp, rel, lang, peak):
    """The maker's jingle: a bright arpeggio with the studio's name spoken over its end."""
    tune = melody(tmp, "jingle", JINGLE, "sine", 0.4)
    bell = melody(tmp, "jingle_bell", JINGLE, "triangle", 0.15)
    mixed = _mix(tmp, "jingle_mix", [tune, bell])
    text = "리틀 해빗 스튜디오" if lang == "ko" else "Little Habit Studio"
    voice = pad(tmp, "jingle_voice_pad", speech(tmp, "jingle_voice", text, lang, 150, 70), 0.6)
    _encode(_mix(tmp, "jingle_final", [mixed, voice]), rel, peak)


def narration(tmp, rel, text, lang, peak, speed=135):
    _encode(speech(tmp, "narr", text, lang, speed), rel, peak)


def effect(tmp, rel, kind, peak):
    """Short effects and loops, by kind."""
    if kind == "click":
        w = _tone(tmp, "fx", 0.07, "sine", "1200-700", 0.6, ["fade", "q", "0.003", "0.07", "0.04"])
    elif kind == "pop":
        w = _tone(tmp, "fx", 0.12, "sine", "500-1100", 0.6, ["fade", "q", "0.005", "0.12", "0.06"])
    elif kind == "swish":
        w = _tone(tmp, "fx", 0.3, "pinknoise", "", 0.4, ["highpass", "1500", "fade", "q", "0.05", "0.3", "0.2"])
    elif kind == "chika":
        # brushing: two bursts of filtered noise per beat, loopable (starts and ends quiet)
        stroke = _tone(tmp, "stroke", 0.18, "whitenoise", "", 0.35, ["bandpass", "4000", "1.2q", "fade", "q", "0.03", "0.18", "0.1"])
        gap = os.path.join(tmp, "gap.wav")
        _sox(["-n", "-r", RATE, "-c", "1", "-b", "16", gap, "trim", "0", "0.07"])
        w = _concat(tmp, "fx", [stroke, gap, stroke, gap] * 3)
    elif kind == "gargle":
        # rinsing: low noise with a wobbling tremolo, loopable
        w = _tone(tmp, "fx", 1.6, "brownnoise", "", 0.6, ["lowpass", "900", "tremolo", "9", "90", "fade", "q", "0.1", "1.6", "0.1"])
    elif kind == "paste":
        w = _tone(tmp, "fx", 0.4, "pinknoise", "", 0.5, ["lowpass", "1200", "bend", "0,-600,0.4", "fade", "q", "0.02", "0.4", "0.25"])
    elif kind == "fanfare":
        w = melody(tmp, "fx", [("G4", 0.12), ("C5", 0.12), ("E5", 0.12), ("G5", 0.3), ("E5", 0.12), ("G5", 0.5)], "square", 0.2)
    elif kind == "happy":
        w = melody(tmp, "fx", [("E5", 0.1), ("G5", 0.1), ("C6", 0.25), ("G5", 0.1), ("C6", 0.35)], "triangle", 0.45)
    elif kind == "sparkle":
        w = melody(tmp, "fx", [("C6", 0.07), ("A5", 0.07), ("C6", 0.07), ("E5", 0.07), ("C6", 0.2)], "sine", 0.4)
    elif kind == "start":
        w = melody(tmp, "fx", [("C5", 0.1), ("G5", 0.1), ("C6", 0.3)], "square", 0.2)
    elif kind == "end":
        w = melody(tmp, "fx", [("C5", 0.2), ("E5", 0.2), ("G5", 0.2), ("C6", 0.2), ("G5", 0.2), ("C6", 0.8)], "triangle", 0.45)
    elif kind == "intro":
        w = melody(tmp, "fx", [("G4", 0.15), ("C5", 0.15), ("E5", 0.15), ("D5", 0.15), ("G5", 0.5)], "triangle", 0.45)
    elif kind == "boing":
        w = _tone(tmp, "fx", 0.35, "sine", "200-600", 0.6, ["tremolo", "18", "60", "fade", "q", "0.01", "0.35", "0.2"])
    else:
        raise ValueError("unknown effect kind " + kind)
    _encode(w, rel, peak)


def music_loop(tmp, rel, notes, bass, peak):
    """Looping background music: a melody over a bass line, both the same length."""
    top = melody(tmp, "m_top", notes, "triangle", 0.35)
    low = melody(tmp, "m_low", bass, "sine", 0.35)
    _encode(_mix(tmp, "m_mix", [top, low]), rel, peak)


MENU_TUNE = [("C5", 0.25), ("E5", 0.25), ("G5", 0.5), ("E5", 0.25), ("C5", 0.25), ("D5", 0.5),
             ("F5", 0.25), ("A5", 0.25), ("G5", 0.5), ("E5", 0.25), ("D5", 0.25), ("C5", 0.5),
             ("C5", 0.25), ("E5", 0.25), ("G5", 0.5), ("A5", 0.25), ("G5", 0.25), ("E5", 0.5),
             ("F5", 0.25), ("D5", 0.25), ("B4", 0.5), ("C5", 1.0)]
MENU_BASS = [("C4", 1.0), ("G4", 1.0), ("F4", 1.0), ("C4", 1.0), ("C4", 1.0), ("A4", 1.0), ("G4", 1.0), ("C4", 1.0)]

PLAY_TUNE = [("G5", 0.2), ("E5", 0.2), ("C5", 0.2), ("E5", 0.2), ("G5", 0.4), ("G5", 0.4),
             ("A5", 0.2), ("G5", 0.2), ("F5", 0.2), ("E5", 0.2), ("D5", 0.8),
             ("F5", 0.2), ("D5", 0.2), ("B4", 0.2), ("D5", 0.2), ("F5", 0.4), ("F5", 0.4),
             ("E5", 0.2), ("D5", 0.2), ("E5", 0.2), ("D5", 0.2), ("C5", 0.8)]
PLAY_BASS = [("C4", 0.8), ("G4", 0.8), ("F4", 0.8), ("G4", 0.8), ("G4", 0.8), ("D4", 0.8), ("C4", 0.8), ("C4", 0.8)]

INTRO_TUNE = [("C5", 0.3), ("D5", 0.3), ("E5", 0.3), ("G5", 0.3), ("E5", 0.3), ("D5", 0.3), ("C5", 0.6),
              ("E5", 0.3), ("G5", 0.3), ("A5", 0.6), ("G5", 0.3), ("E5", 0.3), ("D5", 0.6)]
INTRO_BASS = [("C4", 1.2), ("G4", 1.2), ("A4", 1.2), ("G4", 1.2)]
END_TUNE = [("G5", 0.4), ("E5", 0.4), ("C5", 0.4), ("D5", 0.4), ("E5", 0.8), ("C5", 0.8),
            ("A4", 0.4), ("C5", 0.4), ("D5", 0.4), ("B4", 0.4), ("C5", 1.6)]
END_BASS = [("C4", 1.6), ("A4", 1.6), ("F4", 1.6), ("C4", 1.6)]
