/*
 * Checks sound playback at three levels: the static engine calls for effects and music over a
 * silent backend, the measuring of a sound's length from its bytes, and the SDL mixer backend on
 * SDL's dummy device. The sounds are built in memory by mp3Frames and wavBytes and written to
 * temporary directories named after the process id. In the engine tests time moves through update
 * calls, so lengths are counted in frames of 1/60 s. The engine, the trace and SDL_AUDIODRIVER are
 * process-wide, so each fixture test starts with a new backend and each mixer test sets the driver
 * first.
 */
#include "engine/audio/AudioEngine.hpp"

#include "engine/assets/FileUtils.hpp"
#include "engine/audio/MixerLibrary.hpp"
#include "engine/audio/SdlMixerBackend.hpp"
#include "engine/audio/SilentAudioBackend.hpp"
#include "engine/audio/SoundDuration.hpp"
#include "engine/base/Trace.hpp"
#include "support/TraceLines.hpp"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes and 1152 samples per frame.
std::vector<unsigned char> mp3Frames(int frames, bool withId3Tag) {
    std::vector<unsigned char> bytes;
    if (withId3Tag) {
        // A 300-byte tag whose body contains a false frame sync.
        bytes = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x02, 0x2C};
        // An ID3v2 size holds seven bits in each byte: 0x02, 0x2C gives 2 * 128 + 44 = 300, the
        // length of this body. A reader that skips by that size lands on the first real frame; one
        // that searches the body stops at offset 10 and measures from the wrong place.
        std::vector<unsigned char> body(300, 0);
        body[10] = 0xFF;
        body[11] = 0xFB;
        body[12] = 0x10;
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    for (int i = 0; i < frames; ++i) {
        std::vector<unsigned char> frame(417, 0);
        // 0xFF 0xFB is the sync with MPEG-1 layer III and no CRC; the 0x90 holds bit rate index 9
        // (128 kbit/s) and sample rate index 0 (44.1 kHz) with the padding bit clear. 144 * 128000
        // / 44100 = 417.9, cut to 417, so the next header follows directly.
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0x00;
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

// 16-bit mono PCM at 8000 Hz: 16000 bytes a second.
std::vector<unsigned char> wavBytes(uint32_t dataBytes) {
    // Low byte first, whatever the byte order of the host: 8000 = 0x1F40 is written as 40 1F 00
    // 00.
    auto le32 = [](std::vector<unsigned char>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back((x >> (8 * i)) & 0xFF);
    };
    auto le16 = [](std::vector<unsigned char>& v, uint16_t x) {
        v.push_back(x & 0xFF);
        v.push_back(x >> 8);
    };
    std::vector<unsigned char> v = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk with
    // its header, 8 of the data chunk's header, then the samples.
    le32(v, 36 + dataBytes);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The fmt chunk, 16 bytes in a fixed order: format 1 (PCM), channels, sample rate, bytes a
    // second, bytes per sample frame, bits per sample. The byte rate must stay 8000 * 2 = 16000,
    // because the durations expected below are dataBytes / 16000.
    le32(v, 16);
    le16(v, 1);
    le16(v, 1);
    le32(v, 8000);
    le32(v, 16000);
    le16(v, 2);
    le16(v, 16);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    le32(v, dataBytes);
    v.resize(v.size() + dataBytes, 0);
    return v;
}

// Runs each test on a new silent backend and records what the engine traces. The sound files are
// written once for the whole suite and only read by the tests; the id counter is not reset between
// tests, so a test must not expect a given first id unless it calls reset itself.
class AudioEngineTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("habit_audio_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "sound");
        // 32000 bytes at 16000 a second give the 2 s that the timing tests count on.
        write("sound/two_seconds.wav", wavBytes(32000));
        write("sound/frames.mp3", mp3Frames(100, true)); // 100 * 1152 / 44100 = 2.612 s
        // No byte here is 0xFF, so no frame sync can be found and the file has no measurable
        // length.
        write("sound/noise.mp3", std::vector<unsigned char>(500, 0x55));
        // From here the tests name files relative to this root, as in "sound/frames.mp3".
        FileUtils::shared().setAssetRoot(root_.string());
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    static void write(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::ofstream out(root_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    void SetUp() override {
        // Replacing the backend keeps sounds left playing by an earlier test out of this one.
        AudioEngine::setBackend(std::make_unique<SilentAudioBackend>());
        // The callback holds `this`, and gtest makes a new fixture object for each test, so
        // TearDown must remove the listener before the object goes.
        listener_ = Trace::shared().addListener([this](const std::string& line) { lines_.push_back(line); });
    }
    void TearDown() override { Trace::shared().removeListener(listener_); }

    // The trace lines without their time stamps.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const std::string& line : lines_) {
            // Cuts everything before the "ev" key, which varies from run to run, and puts the
            // opening brace back. A line without that key is kept whole.
            std::size_t ev = line.find("\"ev\"");
            out.push_back(ev == std::string::npos ? line : "{" + line.substr(ev));
        }
        return out;
    }
    // Runs the nearest whole number of 1/60 s frames; the 0.5 rounds, so that a product just under
    // a whole number does not lose a frame. advance(1.95f) makes 117 updates.
    void advance(float seconds) {
        for (int i = 0; i < int(seconds * 60 + 0.5f); ++i)
            AudioEngine::update(1.0f / 60);
    }

    static fs::path root_;
    std::vector<std::string> lines_;
    int listener_ = 0;
};

fs::path AudioEngineTest::root_;

// The counter belongs to the engine and not to the backend: it goes on after a stop, over a change
// of backend, and for a file that is missing. The first id depends on the tests run before, so the
// others are compared with it.
TEST_F(AudioEngineTest, IdsCountUpAndAreNeverReused) {
    int first = AudioEngine::play2d("sound/two_seconds.wav");
    AudioEngine::stop(first);
    int second = AudioEngine::play2d("sound/two_seconds.wav");
    AudioEngine::setBackend(std::make_unique<SilentAudioBackend>());
    int third = AudioEngine::play2d("sound/missing.mp3");
    EXPECT_GE(first, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);
}

// The reset between runs: nothing plays any more, ids start again from 0, no music, nothing traced.
TEST_F(AudioEngineTest, ResetReturnsToTheStateAtLaunchQuietly) {
    int looping = AudioEngine::play2d("sound/two_seconds.wav", true);
    AudioEngine::play2d("sound/frames.mp3");
    MusicPlayer::setBackgroundMusicVolume(0.25f);
    MusicPlayer::playBackgroundMusic("sound/frames.mp3");
    // Drops the lines of the plays above, so that the check after the reset sees only what the
    // reset itself traced.
    lines_.clear();
    AudioEngine::reset();
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ(AudioEngine::getState(looping), AudioState::ERROR);
    EXPECT_TRUE(MusicPlayer::currentFile().empty());
    EXPECT_FALSE(MusicPlayer::isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(MusicPlayer::getBackgroundMusicVolume(), 1.0f);
    // Id 0 again, although two ids were given out before the reset.
    EXPECT_EQ(AudioEngine::play2d("sound/two_seconds.wav"), 0);
}

// The silent backend, telling the music volume it is given.
class VolumeBackend : public SilentAudioBackend {
public:
    // Writes into a variable of the test, which can then read the volume after the engine has
    // taken ownership of the backend. That variable must live as long as calls can reach the
    // backend.
    explicit VolumeBackend(float& volume) : volume_(volume) {}
    void setMusicVolume(float volume) override { volume_ = volume; }

private:
    float& volume_;
};

// A backend left for later opens with the first call that needs it or when asked, once, with the music
// volume set meanwhile; the frame's update and the cache's clean-up open nothing.
TEST_F(AudioEngineTest, ABackendLeftForLaterOpensWhenFirstNeeded) {
    // Each case is one way to make the first call that needs a backend; the rest of the check is
    // the same for all of them.
    struct Case {
        const char* name;
        std::function<void()> first;
    };
    const Case cases[] = {
        {"a sound", [] { AudioEngine::play2d("sound/two_seconds.wav"); }},
        {"music", [] { MusicPlayer::playBackgroundMusic("sound/frames.mp3"); }},
        {"a state", [] { AudioEngine::getState(0); }},
        {"the frame loop, after its first frame", [] { AudioEngine::openPendingBackend(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int opened = 0;
        // A value the engine does not send, so the last check fails if the volume is not handed
        // over on opening.
        float volume = -1;
        AudioEngine::setBackendOpener([&opened, &volume] {
            ++opened;
            return std::make_unique<VolumeBackend>(volume);
        });
        // Set while no backend exists yet: the engine has to keep the 0.5 and pass it to the
        // backend once that opens.
        MusicPlayer::setBackgroundMusicVolume(0.5f);
        AudioEngine::update(1.0f / 60);
        AudioEngine::uncacheUnused();
        EXPECT_EQ(opened, 0);
        c.first();
        // Two more calls that would open a backend, to show that the opener is not run a second
        // time.
        AudioEngine::play2d("sound/two_seconds.wav");
        AudioEngine::openPendingBackend();
        EXPECT_EQ(opened, 1);
        EXPECT_FLOAT_EQ(volume, 0.5f);
        // Puts the volume and the sounds back to the state at launch, so that the next case does
        // not start with this one's.
        AudioEngine::reset();
    }
}

// A stopped sound has no state of its own: ERROR is the answer for an id that is stopped and for
// one that was not given out.
TEST_F(AudioEngineTest, StatesFollowPauseResumeAndStop) {
    // Both loop, and that matters for pauseAll below: no update runs in this test, and a sound
    // played once in the pausing frame would go on playing.
    int a = AudioEngine::play2d("sound/two_seconds.wav", true);
    int b = AudioEngine::play2d("sound/frames.mp3", true);
    EXPECT_EQ(AudioEngine::getState(a), AudioState::PLAYING);
    AudioEngine::pause(a);
    EXPECT_EQ(AudioEngine::getState(a), AudioState::PAUSED);
    EXPECT_EQ(AudioEngine::getState(b), AudioState::PLAYING);
    AudioEngine::resume(a);
    EXPECT_EQ(AudioEngine::getState(a), AudioState::PLAYING);

    AudioEngine::pauseAll();
    EXPECT_EQ(AudioEngine::getState(a), AudioState::PAUSED);
    EXPECT_EQ(AudioEngine::getState(b), AudioState::PAUSED);
    AudioEngine::resumeAll();
    EXPECT_EQ(AudioEngine::getState(b), AudioState::PLAYING);
    // The effects calls act on the same set of sounds as the engine's own, so ids from play2d
    // follow them.
    SimpleAudio::pauseAllEffects();
    EXPECT_EQ(AudioEngine::getState(b), AudioState::PAUSED);
    SimpleAudio::resumeAllEffects();
    EXPECT_EQ(AudioEngine::getState(b), AudioState::PLAYING);

    AudioEngine::stop(a);
    EXPECT_EQ(AudioEngine::getState(a), AudioState::ERROR);
    EXPECT_EQ(AudioEngine::getState(b), AudioState::PLAYING);
    AudioEngine::stopAll();
    EXPECT_EQ(AudioEngine::getState(b), AudioState::ERROR);
    int c = AudioEngine::play2d("sound/two_seconds.wav", true);
    SimpleAudio::stopAllEffects();
    EXPECT_EQ(AudioEngine::getState(c), AudioState::ERROR);
    EXPECT_EQ(AudioEngine::getState(12345678), AudioState::ERROR);
}

TEST_F(AudioEngineTest, EveryCallIsTracedWithTheCallersFileName) {
    int id = AudioEngine::play2d("sound/frames.mp3", false, 0.5f);
    AudioEngine::pause(id); // single pause and resume are not traced
    AudioEngine::resume(id);
    AudioEngine::stop(id);
    // Nothing is playing any more at this point; the calls on all sounds are traced all the same.
    AudioEngine::pauseAll();
    AudioEngine::resumeAll();
    AudioEngine::stopAll();
    SimpleAudio::pauseAllEffects();
    SimpleAudio::resumeAllEffects();
    SimpleAudio::stopAllEffects();
    MusicPlayer::playBackgroundMusic("sound/frames.mp3");
    MusicPlayer::pauseBackgroundMusic();
    MusicPlayer::resumeBackgroundMusic();
    // Out of range on purpose: the trace shows the clamped value 1, not the 2 that was asked for.
    MusicPlayer::setBackgroundMusicVolume(2.0f);
    MusicPlayer::stopBackgroundMusic();
    // The id goes on from earlier tests, so it is put into the expected lines instead of a fixed
    // number.
    std::string idText = std::to_string(id);
    // The whole list is compared in order, so an extra line, such as one for the single pause,
    // fails as surely as a missing one.
    EXPECT_EQ(events(),
              (std::vector<std::string>{
                  R"({"ev":"sound","op":"play","file":"sound/frames.mp3","loop":false,"volume":0.5,"id":)" +
                      idText + "}",
                  R"({"ev":"sound","op":"stop","id":)" + idText + "}",
                  R"({"ev":"sound","op":"pauseAll"})",
                  R"({"ev":"sound","op":"resumeAll"})",
                  R"({"ev":"sound","op":"stopAll"})",
                  R"({"ev":"effects","op":"pauseAll"})",
                  R"({"ev":"effects","op":"resumeAll"})",
                  R"({"ev":"effects","op":"stopAll"})",
                  R"({"ev":"music","op":"play","file":"sound/frames.mp3","loop":true})",
                  R"({"ev":"music","op":"pause"})",
                  R"({"ev":"music","op":"resume"})",
                  R"({"ev":"music","op":"volume","volume":1})",
                  R"({"ev":"music","op":"stop"})",
              }));
}

TEST_F(AudioEngineTest, SilentSoundsFinishAfterTheirRealDuration) {
    struct Case {
        const char* file;
        float lastPlaying; // still alive here
        float finished;    // gone here
    };
    const Case cases[] = {
        {"sound/two_seconds.wav", 1.95f, 2.05f},
        {"sound/frames.mp3", 2.55f, 2.65f},
        {"sound/noise.mp3", 0.95f, 1.05f}, // no frames: the fallback of one second
    };
    for (const Case& c : cases) {
        // A new backend for each case, so the looping sound of the case before is gone.
        AudioEngine::setBackend(std::make_unique<SilentAudioBackend>());
        int id = AudioEngine::play2d(c.file);
        int looping = AudioEngine::play2d(c.file, true);
        advance(c.lastPlaying);
        EXPECT_EQ(AudioEngine::getState(id), AudioState::PLAYING) << c.file;
        advance(c.finished - c.lastPlaying);
        EXPECT_EQ(AudioEngine::getState(id), AudioState::ERROR) << c.file;
        EXPECT_EQ(AudioEngine::getState(looping), AudioState::PLAYING) << c.file;
    }
}

TEST_F(AudioEngineTest, PausedTimeDoesNotCountTowardsTheEnd) {
    int id = AudioEngine::play2d("sound/two_seconds.wav");
    // 1.5 s played, 5 s paused, then 0.4 s make 1.9 s of the file's 2; the last 0.2 s pass the
    // end. If the pause counted, the sound would be gone at the first check after the resume.
    advance(1.5f);
    AudioEngine::pauseAll();
    advance(5.0f);
    EXPECT_EQ(AudioEngine::getState(id), AudioState::PAUSED);
    AudioEngine::resumeAll();
    advance(0.4f);
    EXPECT_EQ(AudioEngine::getState(id), AudioState::PLAYING);
    advance(0.2f);
    EXPECT_EQ(AudioEngine::getState(id), AudioState::ERROR);
}

TEST_F(AudioEngineTest, MissingFileIsTracedLoggedAndGivesAFinishedId) {
    int id = AudioEngine::play2d("sound/nothing_here.mp3");
    EXPECT_GE(id, 0);
    EXPECT_EQ(AudioEngine::getState(id), AudioState::ERROR);
    auto ev = events();
    // The play is traced first, although it fails, and the log line that names the file comes
    // second.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_NE(ev[0].find(R"("op":"play","file":"sound/nothing_here.mp3")"), std::string::npos);
    EXPECT_NE(ev[1].find(R"("ev":"log")"), std::string::npos);
    EXPECT_NE(ev[1].find("sound/nothing_here.mp3"), std::string::npos);

    // Starting a track that is missing still ends the one before: the good track does not play on.
    MusicPlayer::playBackgroundMusic("sound/frames.mp3");
    MusicPlayer::playBackgroundMusic("sound/no_music.mp3");
    EXPECT_FALSE(MusicPlayer::isBackgroundMusicPlaying());
}

TEST_F(AudioEngineTest, MusicStateAndVolume) {
    MusicPlayer::setBackgroundMusicVolume(0.25f);
    MusicPlayer::playBackgroundMusic("sound/frames.mp3", false);
    EXPECT_TRUE(MusicPlayer::isBackgroundMusicPlaying());
    EXPECT_EQ(MusicPlayer::currentFile(), "sound/frames.mp3");
    MusicPlayer::pauseBackgroundMusic();
    EXPECT_FALSE(MusicPlayer::isBackgroundMusicPlaying());
    MusicPlayer::resumeBackgroundMusic();
    // The track lasts 2.612 s and no update ran while it was paused, so 2.7 s pass its end.
    advance(2.7f); // a track that does not loop ends
    EXPECT_FALSE(MusicPlayer::isBackgroundMusicPlaying());
    MusicPlayer::playBackgroundMusic("sound/frames.mp3");
    // Nearly twice the length of the track: still playing shows that music loops unless told
    // otherwise.
    advance(5.0f);
    EXPECT_TRUE(MusicPlayer::isBackgroundMusicPlaying());
    // Clamped at the low end to 0, as values above 1 are clamped to 1.
    MusicPlayer::setBackgroundMusicVolume(-1.0f);
    EXPECT_EQ(MusicPlayer::getBackgroundMusicVolume(), 0.0f);
    MusicPlayer::stopBackgroundMusic();
    EXPECT_FALSE(MusicPlayer::isBackgroundMusicPlaying());
    EXPECT_EQ(MusicPlayer::currentFile(), "");
}

TEST(SoundDuration, MeasuresMp3AndWavHeaders) {
    auto mpeg2 = [] {
        // MPEG-2 layer III, 64 kbit/s, 22.05 kHz: 72 * 64000 / 22050 = 208 bytes, 576 samples a frame.
        std::vector<unsigned char> bytes;
        for (int i = 0; i < 50; ++i) {
            std::vector<unsigned char> frame(208, 0);
            // 0xFF 0xF3 is the sync with MPEG-2 layer III; in the MPEG-2 tables 0x80 means bit
            // rate index 8 (64 kbit/s) and the first sample rate, 22.05 kHz. The same index has
            // another bit rate in MPEG-1, so this case fails if the wrong table is used.
            frame[0] = 0xFF;
            frame[1] = 0xF3;
            frame[2] = 0x80;
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        bytes.insert(bytes.end(), {'T', 'A', 'G'}); // a trailing ID3v1 tag
        // An ID3v1 tag is 128 bytes: the three letters and these 125. They must add nothing to the
        // length.
        bytes.resize(bytes.size() + 125, 0);
        return bytes;
    }();
    EXPECT_NEAR(*soundDurationSeconds(mp3Frames(100, false)), 100 * 1152 / 44100.0, 1e-9);
    // 10 frames give 0.261 s; the tag in front must be neither counted nor searched for frames.
    EXPECT_NEAR(*soundDurationSeconds(mp3Frames(10, true)), 10 * 1152 / 44100.0, 1e-9);
    EXPECT_NEAR(*soundDurationSeconds(mpeg2), 50 * 576 / 22050.0, 1e-9);
    EXPECT_NEAR(*soundDurationSeconds(wavBytes(8000)), 0.5, 1e-9);
    EXPECT_FALSE(soundDurationSeconds({}).has_value());
    // All ones look like a sync over and over, but the bit rate and sample rate fields hold
    // reserved values, so none of it is a frame.
    EXPECT_FALSE(soundDurationSeconds(std::vector<unsigned char>(100, 0xFF)).has_value());
    // A RIFF/WAVE start with no fmt or data chunk: there is nothing to work a length out from, so
    // the result is empty and not 0.
    EXPECT_FALSE(soundDurationSeconds({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}).has_value());
    EXPECT_FALSE(soundFileDurationSeconds("/nonexistent/file.mp3").has_value());
}

// A sound path that is not a regular file is measured as no sound, without waiting on it.
TEST(SoundDuration, PathsThatAreNotRegularFilesHaveNoDuration) {
    const fs::path dir = fs::temp_directory_path() / ("habit_sound_kinds_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Opening a FIFO to read blocks until something opens it to write, which nothing does here. If
    // the path's kind were not checked first, the test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo.mp3").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.mp3");
    {
        auto bytes = wavBytes(8000);
        std::ofstream(dir / "ok.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A regular file in the same directory must still be measured; -1 stands for no result and
    // makes the check fail.
    EXPECT_NEAR(soundFileDurationSeconds((dir / "ok.wav").string()).value_or(-1), 0.5, 1e-9);
    EXPECT_FALSE(soundFileDurationSeconds((dir / "fifo.mp3").string()).has_value());
    EXPECT_FALSE(soundFileDurationSeconds((dir / "folder.mp3").string()).has_value());
    fs::remove_all(dir);
}

// A fresh directory (named from `prefix` and the process) holding a WAV file of `dataBytes` under each name.
fs::path soundFiles(const std::string& prefix, std::initializer_list<const char*> names, uint32_t dataBytes) {
    // The caller removes the directory. The files all have the same content, so what tells them
    // apart for the backend is the path.
    const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto bytes = wavBytes(dataBytes);
    for (const char* name : names)
        std::ofstream((dir / name).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return dir;
}

TEST(SdlMixerBackend, FallsBackToSilentWhenNoDeviceOpens) {
    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    // With a driver name SDL does not know the device cannot open; create() then gives a backend
    // that can be used as normal, not a null pointer.
    auto backend = SdlMixerBackend::create();
    EXPECT_STREQ(backend->name(), "silent");
}

TEST(SdlMixerBackend, PlaysOnTheDummyDevice) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto backend = SdlMixerBackend::create();
    if (std::string(backend->name()) != "sdl_mixer")
        GTEST_SKIP() << "SDL has no dummy audio driver here";
    fs::path file = fs::temp_directory_path() / ("habit_mixer_" + std::to_string(::getpid()) + ".wav");
    {
        auto bytes = wavBytes(16000);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Both sounds loop, so neither can end by itself and change a state while the checks run; the
    // file lasts only 1 s.
    EXPECT_TRUE(backend->play(1, file.string(), true, 0.5f));
    EXPECT_TRUE(backend->play(2, file.string(), true, 1.0f));
    EXPECT_FALSE(backend->play(3, "/nonexistent/sound.wav", false, 1.0f));
    EXPECT_EQ(backend->state(1), AudioState::PLAYING);
    backend->pause(1);
    EXPECT_EQ(backend->state(1), AudioState::PAUSED);
    // An update lets go of sounds that have ended; a paused one must not be taken for one of
    // those.
    backend->update(0);
    EXPECT_EQ(backend->state(1), AudioState::PAUSED); // a paused sound keeps its id
    backend->stop(1);
    backend->update(0);
    EXPECT_EQ(backend->state(1), AudioState::ERROR);
    EXPECT_EQ(backend->state(2), AudioState::PLAYING);
    EXPECT_EQ(backend->state(3), AudioState::ERROR);
    backend->stopAll();
    EXPECT_EQ(backend->state(2), AudioState::ERROR);
    EXPECT_TRUE(backend->playMusic(file.string(), true));
    EXPECT_TRUE(backend->isMusicPlaying());
    backend->pauseMusic();
    EXPECT_FALSE(backend->isMusicPlaying());
    backend->stopMusic();
    // Neither an effect nor the music waits on a FIFO in a sound's place.
    const fs::path fifo = file.string() + ".fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(backend->play(4, fifo.string(), false, 1.0f));
    EXPECT_FALSE(backend->playMusic(fifo.string(), true));
    // The backend goes before the files it has been playing from are removed.
    backend.reset();
    fs::remove(fifo);
    fs::remove(file);
}

// When a scene goes, the decoded sounds that nothing plays go too; one still playing (or paused) stays and
// plays on.
TEST(SdlMixerBackend, DropsOnlyTheSoundsNothingPlays) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto created = SdlMixerBackend::create();
    if (std::string(created->name()) != "sdl_mixer")
        GTEST_SKIP() << "SDL has no dummy audio driver here";
    // finishDecoding, cachedSounds and uncacheUnused are called on the mixer backend itself. The
    // cast holds because the name was checked above; `created` still owns the object, so `backend`
    // is not to be used after created.reset().
    auto* backend = static_cast<SdlMixerBackend*>(created.get());
    const fs::path dir = soundFiles("habit_mixer_cache_", {"jingle.wav", "voice.wav", "click.wav"}, 16000);
    ASSERT_TRUE(backend->play(1, (dir / "jingle.wav").string(), true, 1.0f));
    ASSERT_TRUE(backend->play(2, (dir / "voice.wav").string(), true, 1.0f));
    ASSERT_TRUE(backend->play(3, (dir / "click.wav").string(), true, 1.0f));
    backend->pause(2);
    backend->stop(3);
    // Waits until all three files are decoded. Without it the count of 3 would depend on how far
    // the decoding had come.
    backend->finishDecoding();
    EXPECT_EQ(backend->cachedSounds(), 3u);
    backend->uncacheUnused();
    // jingle.wav (playing) and voice.wav (paused) stay; click.wav was stopped, so nothing holds
    // it.
    EXPECT_EQ(backend->cachedSounds(), 2u);
    EXPECT_EQ(backend->state(1), AudioState::PLAYING);
    EXPECT_EQ(backend->state(2), AudioState::PAUSED);
    backend->stopAll();
    backend->uncacheUnused();
    EXPECT_EQ(backend->cachedSounds(), 0u);
    EXPECT_TRUE(backend->play(4, (dir / "click.wav").string(), false, 1.0f)) << "decoded again when played";
    created.reset();
    fs::remove_all(dir);
}

// A file played for the first time is decoded off the frame; its sound counts as playing meanwhile, starts
// once decoded unless it was stopped, waits while paused (one by one or all), and a file that does not
// decode ends its sound with a log line.
TEST(SdlMixerBackend, SoundsPlayedBeforeTheirFileIsDecodedKeepTheirState) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto created = SdlMixerBackend::create();
    if (std::string(created->name()) != "sdl_mixer")
        GTEST_SKIP() << "SDL has no dummy audio driver here";
    auto* backend = static_cast<SdlMixerBackend*>(created.get());
    // 400000 / 16000 = 25 s of sound in each file.
    const fs::path dir = soundFiles("habit_mixer_ahead_", {"a.wav", "b.wav", "c.wav", "d.wav"}, 400000);
    std::ofstream((dir / "noise.wav").string()) << "not a sound at all";
    const auto path = [&](const char* name) { return (dir / name).string(); };
    test::TraceRecorder trace;

    ASSERT_TRUE(backend->play(1, path("a.wav"), true, 1.0f)); // plays once decoded
    ASSERT_TRUE(backend->play(2, path("b.wav"), true, 1.0f)); // stopped before it starts
    ASSERT_TRUE(backend->play(3, path("c.wav"), true, 1.0f)); // paused before it starts
    ASSERT_TRUE(backend->play(4, path("a.wav"), true, 1.0f)); // the same file, decoded once
    // Not asserted: the play is accepted if the file is decoded later and may be refused if it is
    // decoded at once. Either way the sound must end in ERROR with one log line.
    const bool noiseAccepted = backend->play(5, path("noise.wav"), false, 1.0f);
    backend->stop(2);
    backend->pause(3);
    // These states must hold whether or not the decoding has finished by now.
    EXPECT_EQ(backend->state(1), AudioState::PLAYING);
    EXPECT_EQ(backend->state(2), AudioState::ERROR);
    EXPECT_EQ(backend->state(3), AudioState::PAUSED);
    backend->finishDecoding();
    EXPECT_EQ(backend->state(1), AudioState::PLAYING);
    EXPECT_EQ(backend->state(4), AudioState::PLAYING);
    EXPECT_EQ(backend->state(2), AudioState::ERROR);
    EXPECT_EQ(backend->state(3), AudioState::PAUSED);
    EXPECT_EQ(backend->state(5), AudioState::ERROR);
    // Mix_Playing(-1) counts the channels in use, paused ones included, so a sound that waits for
    // its resume has not been given a channel yet.
    EXPECT_EQ(Mix_Playing(-1), 2) << "a.wav twice; b.wav never started, c.wav waits";
    backend->resume(3);
    // An update of 0 s lets the backend start what is ready without moving time on.
    backend->update(0);
    EXPECT_EQ(backend->state(3), AudioState::PLAYING);
    EXPECT_EQ(Mix_Playing(-1), 3);

    // Held all together (the app in the background) before its file is decoded: starts on the resume only.
    ASSERT_TRUE(backend->play(6, path("d.wav"), true, 1.0f));
    backend->pauseAll();
    backend->finishDecoding();
    EXPECT_EQ(backend->state(6), AudioState::PAUSED);
    // Paused channels still count as playing in SDL_mixer, so the difference is the number really
    // heard: none now, and 4 after the resume (ids 1, 3, 4 and 6).
    EXPECT_EQ(Mix_Playing(-1) - Mix_Paused(-1), 0);
    backend->resumeAll();
    backend->update(0);
    EXPECT_EQ(backend->state(6), AudioState::PLAYING);
    EXPECT_EQ(Mix_Playing(-1) - Mix_Paused(-1), 4);

    int decodeFailures = 0;
    for (const auto& event : test::parsedEvents(trace.lines, "log")) {
        const std::string text = event["text"].GetString();
        decodeFailures +=
            text.find("cannot decode") != std::string::npos && text.find("noise.wav") != std::string::npos;
    }
    EXPECT_EQ(decodeFailures, 1) << (noiseAccepted ? "decoded ahead" : "decoded at once");
    created.reset();
    fs::remove_all(dir);
}

// A decoder the test drives: every file stays pending until the test ends it. Its "decoded" sound is the
// file itself (the test's files are WAV already).
class ScriptedSoundOffload : public SoundOffload {
public:
    struct Job {
        std::vector<char> bytes;
        State state = State::Pending;
    };
    // Returns 0 to refuse a file. Accepted jobs count up from 1, so an id cannot be mistaken for a
    // refusal.
    int start(const std::vector<char>& bytes, int rate, int channels) override {
        if (refuse)
            return 0;
        EXPECT_GT(rate, 0);
        EXPECT_GT(channels, 0);
        jobs[++lastId] = Job{bytes};
        return lastId;
    }
    // An id with no job reads as Failed; the count comes first because jobs[id] would create an
    // entry for it.
    State poll(int id) override { return jobs.count(id) ? jobs[id].state : State::Failed; }
    // Hands the bytes over and ends the job, so an empty `jobs` means the backend has collected
    // everything.
    std::vector<char> take(int id) override {
        std::vector<char> wav = jobs.count(id) ? jobs[id].bytes : std::vector<char>();
        jobs.erase(id);
        return wav;
    }
    void forget(int id) override { jobs.erase(id); }
    // Changes only the jobs present now; a file started later is Pending again.
    void endAll(State state) {
        for (auto& [id, job] : jobs)
            job.state = state;
    }
    std::map<int, Job> jobs;
    int lastId = 0;
    bool refuse = false;
};

// With the browser's decoder: a file is decoded there once, its sounds start on the update after it ends,
// a sound played once that waits past the limit is dropped (a loop waits as long as it takes), and a file
// the decoder fails on is decoded by the mixer, which gives the verdict.
TEST(SdlMixerBackend, SoundsDecodedByAnOffloadStartWhenReadyOrAreDroppedWhenLate) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Passed to the backend as a plain pointer, so it is declared before the backend and outlives
    // it.
    ScriptedSoundOffload offload;
    auto created = SdlMixerBackend::create(mixerLibrary(), &offload);
    if (std::string(created->name()) != "sdl_mixer")
        GTEST_SKIP() << "SDL has no dummy audio driver here";
    auto* backend = static_cast<SdlMixerBackend*>(created.get());
    const fs::path dir = soundFiles("habit_mixer_offload_", {"tap.wav", "loop.wav", "late.wav"}, 16000);
    std::ofstream((dir / "noise.wav").string()) << "not a sound at all";
    const auto path = [&](const char* name) { return (dir / name).string(); };
    test::TraceRecorder trace;
    const float frame = 1.0f / 60;

    ASSERT_TRUE(backend->play(1, path("tap.wav"), false, 1.0f));
    ASSERT_TRUE(backend->play(2, path("tap.wav"), false, 1.0f));
    ASSERT_TRUE(backend->play(3, path("loop.wav"), true, 1.0f));
    // Three sounds but two files: the two plays of tap.wav share one job.
    EXPECT_EQ(offload.jobs.size(), 2u) << "one decode per file";
    // A full second in this update must not count as waiting, or the taps could be dropped before
    // they had a chance to start.
    backend->update(1.0f); // the frame that played them: its time passed before the plays
    EXPECT_EQ(backend->state(1), AudioState::PLAYING);
    EXPECT_EQ(Mix_Playing(-1), 0);
    offload.endAll(SoundOffload::State::Decoded);
    // The backend learns of a finished decode by polling in update, so the three sounds start here
    // and not in endAll.
    backend->update(frame);
    EXPECT_EQ(Mix_Playing(-1), 3);
    EXPECT_TRUE(offload.jobs.empty());
    EXPECT_TRUE(backend->play(4, path("tap.wav"), false, 1.0f)) << "decoded already: plays at once";
    EXPECT_EQ(offload.jobs.size(), 0u);
    backend->stopAll();

    ASSERT_TRUE(backend->play(5, path("late.wav"), false, 1.0f));
    ASSERT_TRUE(backend->play(6, path("late.wav"), true, 1.0f));
    // The first update after the plays does not count as waiting, so the loop runs a little past
    // the limit: about two updates more than the limit has frames.
    for (float waited = 0; waited <= SdlMixerBackend::kLateStartSeconds + frame; waited += frame)
        backend->update(frame);
    EXPECT_EQ(backend->state(5), AudioState::ERROR) << "played once, too late to start";
    EXPECT_EQ(backend->state(6), AudioState::PLAYING);
    // The decode ends after the drop: the late sound must not come back, while the loop that
    // waited for the same file starts.
    offload.endAll(SoundOffload::State::Decoded);
    backend->update(frame);
    EXPECT_EQ(Mix_Playing(-1), 1) << "only the loop starts";
    backend->stopAll();

    // The decoder fails: the mixer decodes the file (a sound) or says why it cannot (noise).
    backend->uncacheAll();
    ASSERT_TRUE(backend->play(7, path("tap.wav"), false, 1.0f));
    ASSERT_TRUE(backend->play(8, path("noise.wav"), false, 1.0f));
    offload.endAll(SoundOffload::State::Failed);
    // One update is enough for both verdicts: the backend sees the failures and passes the files
    // to the mixer.
    backend->update(frame);
    EXPECT_EQ(backend->state(7), AudioState::PLAYING);
    EXPECT_EQ(backend->state(8), AudioState::ERROR);

    // A decoder that refuses a file leaves it to the mixer, as without one.
    offload.refuse = true;
    // loop.wav was decoded earlier, but uncacheAll dropped it, so this play needs a decoder again.
    EXPECT_TRUE(backend->play(9, path("loop.wav"), false, 1.0f));
    backend->finishDecoding();
    EXPECT_EQ(backend->state(9), AudioState::PLAYING);

    int decodeFailures = 0, lateDrops = 0;
    for (const auto& event : test::parsedEvents(trace.lines, "log")) {
        const std::string text = event["text"].GetString();
        decodeFailures += text.find("cannot decode") != std::string::npos;
        lateDrops += text.find("was not decoded within") != std::string::npos;
    }
    // Only noise.wav counts: tap.wav failed in the offload but was decoded by the mixer, which is
    // no failure to report. The one late drop is id 5.
    EXPECT_EQ(decodeFailures, 1);
    EXPECT_EQ(lateDrops, 1);
    created.reset();
    fs::remove_all(dir);
}

} // namespace
// A click and the pause it asks for come in one frame (the stop button): the click plays out under the
// pause instead of waiting for the resume. What started in an earlier frame, and loops, is paused.
TEST_F(AudioEngineTest, ASoundPlayedOnceInThePausingFramePlaysOut) {
    const int earlier = AudioEngine::play2d("sound/two_seconds.wav");
    // Ends the frame in which `earlier` was played; without this update it would play out under
    // the pause like the click.
    AudioEngine::update(1.0f / 60);
    const int click = AudioEngine::play2d("sound/two_seconds.wav");
    const int loop = AudioEngine::play2d("sound/frames.mp3", true);
    // Two pauses in one frame: the second must spare the click as the first did. The loop started
    // in the same frame but is paused, since it would not end by itself.
    SimpleAudio::pauseAllEffects();
    AudioEngine::pauseAll();
    EXPECT_EQ(AudioEngine::getState(earlier), AudioState::PAUSED);
    EXPECT_EQ(AudioEngine::getState(loop), AudioState::PAUSED);
    EXPECT_EQ(AudioEngine::getState(click), AudioState::PLAYING);
    for (int i = 0; i < 150; ++i) // 2.5 s
        AudioEngine::update(1.0f / 60);
    EXPECT_EQ(AudioEngine::getState(click), AudioState::ERROR) << "the click has played out";
    EXPECT_EQ(AudioEngine::getState(earlier), AudioState::PAUSED);
    // In a later frame a pause holds everything again.
    const int next = AudioEngine::play2d("sound/two_seconds.wav");
    // One update is what separates this sound from the click above: it now belongs to an earlier
    // frame, so the pause takes it.
    AudioEngine::update(1.0f / 60);
    AudioEngine::pauseAll();
    EXPECT_EQ(AudioEngine::getState(next), AudioState::PAUSED);
}

} // namespace engine
