// front_open_close.h: front_open, front_close, the terminal's modes and the
// hand-back.
#include "front_open_close.h"

#include "front.h"
#include "front_display.h"
#include "front_errors.h"
#include "front_keyboard.h"
#include "front_signals.h"
#include "pc_requests.h"
#include "terminfo_caps.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace textscreen::host {
namespace {

struct Front {
    bool is_open = false;
    termios own_modes{};
    // Claimed by whoever ends the front: front_close or the display thread.
    std::atomic<bool> closing{false};
    std::atomic<bool> hung_up{false}; // the terminal has hung up
};
Front front;

bool utf8_locale() {
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    const char* codeset = nl_langinfo_l(CODESET, loc);
    const bool utf8 =
        codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    freelocale(loc);
    return utf8;
}

// Closes what front_open opened: the one way out of a front, from a
// front_open that failed half-way and from front_close.
void release() {
    signals_close();
    keyboard_close();
    display_close();
    errors_close();
    front.is_open = false;
}

} // namespace

const termios& terminal_own_modes() {
    return front.own_modes;
}

termios terminal_raw_modes() {
    termios raw = front.own_modes;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // Ctrl-C (the PC's Ctrl-Break) and Ctrl-Z (job control) stay signals and
    // must not flush the keys typed before them. The PC has no quit key, so
    // Ctrl-\ is a key.
    raw.c_lflag |= ISIG | NOFLSH;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

bool terminal_size(int* columns, int* rows) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    *columns = ws.ws_col;
    *rows = ws.ws_row;
    return true;
}

bool in_foreground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void terminal_hang_up() {
    front.hung_up = true;
    pc_ask_end(SIGHUP);
    wake_display();
    wake_program();
}

bool terminal_hung_up() {
    return front.hung_up.load();
}

bool claim_ending() {
    return !front.closing.exchange(true);
}

void hand_back_terminal() {
    crash_disarm();
    display_finish();
    keyboard_give_back();
    if (display_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &front.own_modes);
    errors_show();
    if (const std::optional<TooSmall> small = display_too_small()) {
        std::fprintf(
            stderr,
            "textscreen: the terminal was %dx%d; the screen needs %dx%d to be shown whole\n",
            small->columns, small->rows, small->needed_columns, small->needed_rows);
    }
}

bool front_open(std::string* error) {
    std::string reason;
    if (!error) error = &reason;
    if (front.is_open) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *error = "standard input and output must be a terminal";
        return false;
    }
    int columns = 80, rows = 25;
    terminal_size(&columns, &rows);
    const bool utf8 = utf8_locale();
    const char* term = std::getenv("TERM");
    ColorFacts environment;
    environment.forced = std::getenv("TEXTSCREEN_COLORS");
    environment.no_color = std::getenv("NO_COLOR");
    environment.colorterm = std::getenv("COLORTERM");
    environment.xterm_version = std::getenv("XTERM_VERSION");
    std::optional<TerminalCaps> caps = terminfo_caps(term, environment, utf8, columns, rows, error);
    if (!caps) return false;
    auto decoder = std::make_unique<KeyDecoder>(term, utf8);
    if (!decoder->valid()) {
        *error = "cannot decode the keys of this terminal";
        return false;
    }
    termios own{};
    if (tcgetattr(STDIN_FILENO, &own) != 0) {
        *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return false;
    }

    // What can fail from here on, in order; the terminal's modes change last.
    std::destroy_at(&front);
    std::construct_at(&front);
    front.own_modes = own;
    const termios raw = terminal_raw_modes();
    const char* failed = nullptr;
    if (!display_open(*caps))
        failed = "cannot open the terminal for output";
    else if (!keyboard_open(std::move(decoder)))
        failed = "cannot open the terminal for input";
    else if (!signals_open())
        failed = "cannot make the front's pipes";
    else if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        failed = "cannot put the terminal into raw mode";
    if (failed) {
        *error = std::string(failed) + ": " + std::strerror(errno);
        release();
        return false;
    }

    errors_keep();
    crash_prepare(CrashSetup{&front.own_modes, &*caps, display_fd(), keyboard_fd()});
    signals_take();
    front.is_open = true;
    display_start();
    keyboard_start();
    static bool registered = false;
    if (!registered) {
        // A program that ends without front_close still gets its terminal back.
        std::atexit(front_close);
        registered = true;
    }
    return true;
}

void front_close() {
    if (!front.is_open) return;
    if (!claim_ending()) {
        for (;;) pause(); // the display thread is ending the process
    }
    display_stop();
    keyboard_stop();
    hand_back_terminal();
    signals_restore();
    release();
}

} // namespace textscreen::host
