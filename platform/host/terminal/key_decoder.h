// Bytes typed on a terminal, decoded into the PC BIOS's keystroke words.
//
// A keystroke word has the scan code in the high byte and the character in
// the low byte (00h for an extended key such as F1 or an arrow); a key and
// its modifiers find their word in the PC's key table (pc_keys.h). Decoding
// uses libtermkey fed the bytes; the caller decides when to feed them and
// how long to wait, so it can take exactly one keystroke's bytes from the
// terminal. Escape sequences are framed here first, so that the forms of
// xterm, tmux, the Linux console and rxvt decode whatever TERM says and an
// unknown or overlong sequence is dropped whole. Mouse reports in xterm's SGR
// form (ESC [ < button ; column ; row M or m) are decoded here too, as mouse
// reports and never keys; other mouse reports (the X10 form of ESC [ M and
// three bytes, the wheel, buttons beyond the third) are dropped. Keys the PC
// has no word for, stray bytes and invalid UTF-8 are dropped; no input makes
// it fail or hang.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace textscreen::host {

// A mouse report of the terminal's, as it counts.
struct MouseReport {
    enum class Action : uint8_t { press, release, motion };
    Action action = Action::motion;
    uint8_t button = 0;           // 0 left, 1 middle, 2 right, 3 none (motion with no button held)
    uint16_t column = 1, row = 1; // 1-based
    bool operator==(const MouseReport&) const = default;
};

class KeyDecoder {
  public:
    enum class Result {
        key,       // a keystroke was decoded
        mouse,     // a mouse report was decoded (mouse_report)
        dropped,   // bytes were consumed that make no keystroke
        need_more, // no complete key: feed more bytes
        ambiguous, // a key unless more bytes follow soon (a lone Esc): feed more or force()
    };

    // `term` names the terminal's terminfo entry; `utf8` whether its
    // characters arrive as UTF-8 (else each byte is a character).
    KeyDecoder(const char* term, bool utf8);
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    // False when libtermkey could not be set up.
    bool valid() const { return handle_ != nullptr; }

    void feed(std::string_view bytes);

    // Decodes the next keystroke from the bytes fed so far.
    Result next(uint16_t* key);
    // The report of the last Result::mouse.
    const MouseReport& mouse_report() const { return mouse_; }
    // Decodes the bytes fed so far as they are, after waiting for more in
    // vain: a lone Esc is the Esc key.
    Result force(uint16_t* key);

    // Whether bytes fed are not yet decoded, and how many: always the last
    // ones fed, as they were fed.
    bool pending() const;
    size_t undecoded() const;
    // Drops every byte fed and not yet decoded.
    void clear();

    // How long to wait for the rest of an ambiguous sequence.
    static constexpr int escape_wait_ms = 50;

  private:
    Result finish(int termkey_result, const void* termkey_key, uint16_t* key);
    bool termkey_pending() const;
    void push(std::string_view bytes);
    void drop_termkey_bytes();
    size_t take_characters();

    void* handle_ = nullptr; // TermKey*
    std::string term_;
    int flags_ = 0;
    std::string queue_;     // fed, not yet handed to libtermkey
    bool complete_ = false; // what libtermkey holds will get no more bytes
    MouseReport mouse_;
};

// Every keystroke word in `bytes`, forcing at the end: for tests and tools.
std::vector<uint16_t> decode_keys(const char* term, bool utf8, std::string_view bytes);

// Takes the terminal's mouse reports out of `bytes` (`length` of them), in
// place: the SGR form and the X10 form (ESC [ M and three bytes), also one
// cut short at the end; the rest keeps its order. Returns the length left.
// Allocates nothing and calls nothing: safe in a signal handler.
size_t drop_mouse_reports(char* bytes, size_t length);

} // namespace textscreen::host
