/*
 * Asks the page's JavaScript for settings, origin, language and audio state, and passes a language
 * code back to it. Text answers arrive as heap copies that taken() turns into strings.
 */
#include "engine/platform/web/BrowserPage.hpp"

#include <emscripten/emscripten.h>

#include <cstdlib>

// Strings cross from JavaScript as malloc'ed UTF-8 (freed by the caller); null when the key is missing.
EM_JS(char*, habit_page_setting, (const char* key), {
    var config = Module.habitConfig || {};
    var name = UTF8ToString(key);
    if (!(name in config) || config[name] == null)
        return 0;
    var text = String(config[name]);
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

EM_JS(char*, habit_page_text, (int which), {
    var text = which == 0 ? location.origin : (navigator.language || "en");
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

// Also 0 while SDL has no audio context yet, so false does not tell a suspended context from a
// missing one.
EM_JS(int, habit_audio_unlocked, (), {
    var sdl = Module.SDL2;
    return sdl && sdl.audioContext && sdl.audioContext.state == "running" ? 1 : 0;
});

// The typeof test lets a page without habitSetLanguage ignore the call instead of raising a
// ReferenceError.
EM_JS(void, habit_set_page_language, (const char* code), {
    if (typeof habitSetLanguage == "function")
        habitSetLanguage(UTF8ToString(code));
});

namespace engine {

namespace {

// Owns `text` and frees it once copied. Only null gives the fallback; an empty string is returned
// as it is.
std::string taken(char* text, const std::string& fallback) {
    if (!text)
        return fallback;
    std::string value(text);
    std::free(text);
    return value;
}

} // namespace

// A setting of false or 0 counts as present and comes back as "false" or "0".
std::string pageSetting(const std::string& key, const std::string& fallback) {
    return taken(habit_page_setting(key.c_str()), fallback);
}

std::string pageOrigin() {
    return taken(habit_page_text(0), "");
}

std::string browserLanguage() {
    return taken(habit_page_text(1), "en");
}

bool audioOutputUnlocked() {
    return habit_audio_unlocked() != 0;
}

void setPageLanguage(const std::string& code) {
    habit_set_page_language(code.c_str());
}

} // namespace engine
