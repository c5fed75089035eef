/*
 * Builds the manual page as one roff string, section by section in the order of the appends. The
 * options section comes from the flag table that --help prints, so a new flag appears in both.
 * Text from the table and the version goes through an escaping step, while the fixed text is
 * written in roff already and must carry its own escapes.
 */
#include "main/ManPage.hpp"

#include "main/CommandLine.hpp"

namespace {

// Text as roff prints it: backslashes and hyphens escaped, and a line that would start with a control
// character ('.' or '\'') kept as text.
std::string roff(const std::string& text) {
    std::string out;
    // Escapes character by character into a new string, so a backslash added for a hyphen is not
    // escaped again: "-h" becomes "\-h".
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // "\&" prints nothing but moves the control character off the line's start. Only the first
    // character is tested, so the text should be a single line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// The bold flag and its italic value, as --help shows it.
std::string flagForm(const CommandLineFlag& flag) {
    // The font marks stay outside roff(), which would print their backslashes: --assets becomes
    // "\fB\-\-assets\fR \fIDIR\fR".
    std::string form = "\\fB" + roff(flag.name) + "\\fR";
    if (flag.arity == CommandLineFlag::Arity::ONE)
        form += " \\fI" + roff(flag.placeholder) + "\\fR";
    else if (flag.arity == CommandLineFlag::Arity::OPTIONAL_NUMBER)
        form += " [\\fI" + roff(flag.placeholder) + "\\fR]";
    if (*flag.alias != '\0')
        form += ", \\fB" + roff(flag.alias) + "\\fR";
    return form;
}

} // namespace

std::string commandLineManPage(const std::string& version) {
    std::string page = ".TH HABITGAME 6 \"\" \"habitgame " + roff(version) + "\" \"Games\"\n";
    page += ".SH NAME\nhabitgame \\- a tooth\\-brushing game for children\n";
    page += ".SH SYNOPSIS\n.B habitgame\n[\\fIflags\\fR]\n";
    page +=
        ".SH DESCRIPTION\n"
        "A child wakes a sleepy cartoon character, brushes its teeth until the gauge is full, rinses with "
        "a cup of water and collects reward cards. Around the game sit a splash, a consent screen, a main "
        "menu that talks to the publisher's service, and a settings popup.\n"
        ".PP\n"
        "It opens a window: the mouse is the finger, Escape and Backspace are the back key. With "
        "\\fB\\-\\-headless\\fR it runs without a window on a virtual clock, for tests and demos.\n";
    page += ".SH OPTIONS\n";
    // .TP takes the next line as the tag and what follows as its indented text, so the flag and
    // its help need a line each.
    for (const CommandLineFlag& flag : commandLineFlags())
        page += ".TP\n" + flagForm(flag) + "\n" + roff(flag.help) + "\n";
    // Requests count only at the start of a line, so each section has to end with a line break
    // before the next begins.
    page += ".SH EXIT STATUS\n"
            ".TP\n0\nThe game ended itself, or the window was closed.\n"
            ".TP\n1\nAn internal failure: no display, no assets, or the window or the game could not start.\n"
            ".TP\n2\nA bad flag, value or script line (one message on standard error).\n";
    page += ".SH FILES\n"
            ".TP\n\\fI$XDG_DATA_HOME/habitgame/\\fR (else \\fI~/.local/share/habitgame/\\fR)\n"
            "The settings and the picture cache.\n"
            ".TP\n\\fI../share/habitgame/\\fR from the program's folder\n"
            "The game's pictures, sounds and texts, unless \\fB\\-\\-assets\\fR names others.\n";
    page +=
        ".SH ENVIRONMENT\n"
        ".TP\n.B DISPLAY\nThe X display of the window; without one (and without \\fBWAYLAND_DISPLAY\\fR) the "
        "game asks for \\fB\\-\\-headless\\fR.\n"
        ".TP\n.B SDL_VIDEODRIVER\nA video driver of SDL to use instead of the display's own.\n"
        ".TP\n.B LANG\nThe device language, unless \\fB\\-\\-device\\-language\\fR gives one.\n";
    page += ".SH SEE ALSO\n.BR xdg\\-open (1)\n";
    return page;
}
