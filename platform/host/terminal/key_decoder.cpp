#include "key_decoder.h"

#include <textscreen/cp437.h>

#include "glyphs.h"
#include "pc_keys.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <termkey.h>

namespace textscreen::host {
namespace {

TermKey* tk(void* handle) {
    return static_cast<TermKey*>(handle);
}

constexpr int ctrl_alt = TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_ALT;

// The strongest modifier, as the BIOS ranks them.
PcModifier rank(int modifiers) {
    if (modifiers & TERMKEY_KEYMOD_ALT) return PcModifier::alt;
    if (modifiers & TERMKEY_KEYMOD_CTRL) return PcModifier::ctrl;
    if (modifiers & TERMKEY_KEYMOD_SHIFT) return PcModifier::shift;
    return PcModifier::none;
}

// The PC key's word with the terminal's modifiers; the PC has none for Ctrl
// and Alt together.
std::optional<uint16_t> word_of(const PcKey& key, int modifiers) {
    const uint16_t word = pc_key_word(key, rank(modifiers));
    if ((modifiers & ctrl_alt) == ctrl_alt || word == 0) return std::nullopt;
    return word;
}

constexpr const PcKey* f1 = &pc_key("F1");
static_assert(&pc_key("F12") - f1 == 11, "F1-F12 follow each other in the table");

std::optional<uint16_t> function_key(int number, int modifiers, bool vt220_numbering) {
    // Terminals report modified function keys as higher-numbered ones. xterm
    // and its kin count 12 per modifier; the Linux console and rxvt count
    // Shift+F3 as F13 and Shift+F11/F12 as F21/F22 (Shift+F1/F2 are F11/F12).
    if (vt220_numbering) {
        if (number >= 13 && number <= 22) {
            number -= 10;
            modifiers |= TERMKEY_KEYMOD_SHIFT;
        }
    } else if (number > 12 && number <= 63) {
        static constexpr int block_modifiers[5] = {
            TERMKEY_KEYMOD_SHIFT, TERMKEY_KEYMOD_CTRL, TERMKEY_KEYMOD_CTRL | TERMKEY_KEYMOD_SHIFT,
            TERMKEY_KEYMOD_ALT, TERMKEY_KEYMOD_ALT | TERMKEY_KEYMOD_SHIFT};
        modifiers |= block_modifiers[(number - 13) / 12];
        number = (number - 1) % 12 + 1;
    }
    if (number < 1 || number > 12) return std::nullopt;
    return word_of(f1[number - 1], modifiers);
}

std::optional<uint16_t> keysym_key(TermKeySym sym, int modifiers) {
    struct Named {
        TermKeySym sym;
        const PcKey* key;
    };
    static constexpr Named named[] = {
        {TERMKEY_SYM_HOME, &pc_key("Home")},
        {TERMKEY_SYM_FIND, &pc_key("Home")},
        {TERMKEY_SYM_UP, &pc_key("ArrowUp")},
        {TERMKEY_SYM_PAGEUP, &pc_key("PageUp")},
        {TERMKEY_SYM_LEFT, &pc_key("ArrowLeft")},
        {TERMKEY_SYM_RIGHT, &pc_key("ArrowRight")},
        {TERMKEY_SYM_END, &pc_key("End")},
        {TERMKEY_SYM_SELECT, &pc_key("End")},
        {TERMKEY_SYM_DOWN, &pc_key("ArrowDown")},
        {TERMKEY_SYM_PAGEDOWN, &pc_key("PageDown")},
        {TERMKEY_SYM_INSERT, &pc_key("Insert")},
        {TERMKEY_SYM_DELETE, &pc_key("Delete")},
        {TERMKEY_SYM_BACKSPACE, &pc_key("Backspace")},
        {TERMKEY_SYM_DEL, &pc_key("Backspace")},
        {TERMKEY_SYM_TAB, &pc_key("Tab")},
        {TERMKEY_SYM_ENTER, &pc_key("Enter")},
        {TERMKEY_SYM_ESCAPE, &pc_key("Escape")},
    };
    for (const Named& n : named)
        if (n.sym == sym) return word_of(*n.key, modifiers);
    return std::nullopt;
}

std::optional<uint16_t> character_key(long cp, int modifiers, bool utf8) {
    // Controls come as keys of their own or as Ctrl with a character.
    if (cp < 0x20 || cp > 0x10FFFF || (modifiers & ctrl_alt) == ctrl_alt) return std::nullopt;
    const uint32_t c = static_cast<uint32_t>(cp);
    if (modifiers & ctrl_alt) {
        if (modifiers & TERMKEY_KEYMOD_CTRL) {
            // What the terminal sent was a control byte. Backspace sends
            // Ctrl-H's 08h too; a NUL byte (Ctrl-Space, Ctrl-@) is Ctrl-2 on the PC.
            if (c == 'h' || c == 'H') return pc_key("Backspace").plain;
            if (c == ' ') return pc_key("Digit2").ctrl;
        }
        const PcKey* key = pc_key_typing(c);
        return key ? word_of(*key, modifiers) : std::nullopt;
    }
    // Without UTF-8 a byte is a character of the terminal's own 8-bit set,
    // which is not known: only ASCII is taken as it is.
    if (!utf8 && c >= 0x80) return std::nullopt;
    const std::optional<uint8_t> byte = unicode_to_cp437(static_cast<char32_t>(c));
    if (!byte) return std::nullopt;
    const PcKey* key = pc_key_typing(c); // the key of the US layout, if any
    return static_cast<uint16_t>((key ? key->scan : 0) << 8 | *byte);
}

bool vt220_function_keys(const std::string& term) {
    return term.rfind("linux", 0) == 0 || term.rfind("rxvt", 0) == 0 || term.rfind("Eterm", 0) == 0;
}

constexpr char esc = '\x1b';
// Longer than any key's sequence: such a run is no key and is dropped.
constexpr size_t longest_sequence = 32;

// The length of the character at the front of `b` as UTF-8: 0 while it is
// cut short, 1 for a byte that is none (libtermkey then drops it).
size_t utf8_length(std::string_view b) {
    const detail::Utf8Character character = detail::utf8_character(b.data(), b.size());
    return character.length != 0 ? character.length : character.cut_short ? 0 : 1;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// How many bytes at the front of `b` (which starts with Esc) make one key's
// sequence; 0 while they are only the start of one.
size_t sequence_length(std::string_view b, bool utf8) {
    if (b.size() < 2) return 0;
    const unsigned char c = static_cast<unsigned char>(b[1]);
    if (c == esc) {
        // Esc before a sequence is Alt; Esc before Esc is a key of its own.
        if (b.size() < 3) return 0;
        if (b[2] == esc) return 1;
        const size_t inner = sequence_length(b.substr(1), utf8);
        return inner ? inner + 1 : 0;
    }
    if (c >= 0x80 && c <= 0x9F) return 1; // a C1 byte is no character: the Esc is a key
    if (c == 'O') {
        if (b.size() < 3) return 0;
        return b[2] >= 0x20 && b[2] <= 0x7E ? 3 : 2;
    }
    if (c != '[') {
        if (!utf8) return 2;                            // Alt and one character
        const size_t length = utf8_length(b.substr(1)); // Alt and one character
        return length != 0 ? 1 + length : 0;
    }
    if (b.size() < 3) return 0;
    if (b[2] == '[') return b.size() >= 4 ? 4 : 0; // the Linux console's F1-F5
    if (b[2] == 'M') return b.size() >= 6 ? 6 : 0; // a mouse report: three raw bytes follow
    for (size_t i = 2; i < b.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(b[i]);
        if (x >= 0x40 && x <= 0x7E) return i + 1;         // the final byte
        if (x == '$' && is_digit(b[i - 1])) return i + 1; // rxvt's Shift form
        if (x < 0x20 || x > 0x7E) return i;               // not part of a sequence
    }
    return 0;
}

// A key's sequence has at most three parameters (27;5;9~) and none above
// the last Unicode code point (a CSI u key). libtermkey 0.22 takes up to 16
// and adds up their digits without a bound: an overflow there indexes its
// tables with a negative number.
constexpr size_t most_parameters = 4;
constexpr uint32_t largest_parameter = 0x10FFFF;

// Whether a control sequence (in its xterm form) is one no key is sent as:
// intermediate bytes (20h-2Fh), parameters other than digits and ';', an
// empty first parameter, or more or larger parameters than any key has.
// libtermkey 0.22 crashes on some of those and reads memory it never wrote
// for others.
bool is_no_key(std::string_view s) {
    const size_t start = s.size() > 1 && s[1] == esc ? 1 : 0;
    if (s.size() < start + 3 || s[start + 1] != '[' || s[start + 2] == 'M') return false;
    if (s[start + 2] == ';') return true;
    size_t parameters = 1;
    uint32_t value = 0;
    for (size_t i = start + 2; i + 1 < s.size(); ++i) {
        if (s[i] == ';') {
            if (++parameters > most_parameters) return true;
            value = 0;
        } else if (!is_digit(s[i])) {
            return true;
        } else {
            value = value * 10 + static_cast<uint32_t>(s[i] - '0'); // stays below 2^25
            if (value > largest_parameter) return true;
        }
    }
    return false;
}

// What a whole sequence is as an SGR mouse report (ESC [ < code ; column ;
// row, then M, or m for a release): none; a report of the left, middle or
// right button or of motion; or one of nothing the PC's mouse has (the
// wheel, the buttons past the third), which is ignored.
enum class SgrMouse { none, report, ignored };

SgrMouse sgr_mouse(std::string_view s, MouseReport* report) {
    if (s.size() < 9 || s[0] != esc || s[1] != '[' || s[2] != '<') return SgrMouse::none;
    const char final = s.back();
    if (final != 'M' && final != 'm') return SgrMouse::none;
    uint32_t values[3] = {};
    size_t i = 3;
    for (int n = 0; n < 3; ++n) {
        size_t digits = 0;
        for (; i + 1 < s.size() && is_digit(s[i]); ++i) {
            if (++digits > 5) return SgrMouse::none;
            values[n] = values[n] * 10 + static_cast<uint32_t>(s[i] - '0');
        }
        if (digits == 0) return SgrMouse::none;
        if (n < 2 && s[i++] != ';') return SgrMouse::none;
    }
    const uint32_t code = values[0], column = values[1], row = values[2];
    if (i + 1 != s.size() || code > 0xFF || column == 0 || row == 0 || column > 0xFFFF ||
        row > 0xFFFF)
        return SgrMouse::none;
    // Bits 2-4 are Shift, Meta and Ctrl; 5 motion; 6 and 7 the wheel and more buttons.
    const uint8_t button = static_cast<uint8_t>(code & 3);
    const bool motion = (code & 32) != 0;
    if ((code & (64 | 128)) != 0) return SgrMouse::ignored;
    if (final == 'm') {
        if (motion || button == 3) return SgrMouse::ignored;
        report->action = MouseReport::Action::release;
    } else if (motion) {
        report->action = MouseReport::Action::motion;
    } else {
        if (button == 3) return SgrMouse::ignored;
        report->action = MouseReport::Action::press;
    }
    report->button = button;
    report->column = static_cast<uint16_t>(column);
    report->row = static_cast<uint16_t>(row);
    return SgrMouse::report;
}

// The xterm form of a sequence of rxvt or the Linux console, which libtermkey
// knows only when TERM names that terminal.
std::string xterm_form(std::string_view s) {
    if (s.size() >= 2 && s[0] == esc && s[1] == esc) return esc + xterm_form(s.substr(1));
    if (s.size() == 4 && s[1] == '[' && s[2] == '[' && s[3] >= 'A' && s[3] <= 'E')
        return s[3] == 'E' ? "\x1b[15~"
                           : std::string("\x1bO") + static_cast<char>(s[3] - 'A' + 'P');
    if (s.size() == 3 && (s[1] == 'O' || s[1] == '[') && s[2] >= 'a' && s[2] <= 'd') {
        // rxvt's Ctrl and Shift arrows.
        return std::string(s[1] == 'O' ? "\x1b[1;5" : "\x1b[1;2") +
               static_cast<char>(s[2] - 'a' + 'A');
    }
    if (s.size() >= 4 && s[1] == '[' && is_digit(s[s.size() - 2])) {
        const char last = s.back();
        const char* modifier = last == '^'   ? ";5~"
                               : last == '$' ? ";2~"
                               : last == '@' ? ";6~"
                                             : nullptr;
        if (modifier) {
            for (size_t i = 2; i + 1 < s.size(); ++i)
                if (!is_digit(s[i])) return std::string(s);
            return std::string(s.substr(0, s.size() - 1)) + modifier;
        }
    }
    return std::string(s);
}

} // namespace

KeyDecoder::KeyDecoder(const char* term, bool utf8)
    : term_(term ? term : ""), flags_((utf8 ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW) |
                                      TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_NOTERMIOS) {
    handle_ = termkey_new_abstract(term_.c_str(), flags_);
}

KeyDecoder::~KeyDecoder() {
    if (handle_) termkey_destroy(tk(handle_));
}

void KeyDecoder::feed(std::string_view bytes) {
    if (handle_) queue_.append(bytes);
}

void KeyDecoder::push(std::string_view bytes) {
    termkey_push_bytes(tk(handle_), bytes.data(), bytes.size());
}

bool KeyDecoder::termkey_pending() const {
    return termkey_get_buffer_remaining(tk(handle_)) < termkey_get_buffer_size(tk(handle_));
}

KeyDecoder::Result KeyDecoder::next(uint16_t* key) {
    if (!handle_) return Result::need_more;
    for (;;) {
        if (termkey_pending()) {
            TermKeyKey k;
            std::memset(&k, 0xFF, sizeof k); // no type of libtermkey's, should it leave it unset
            TermKeyResult r = termkey_getkey(tk(handle_), &k);
            if (complete_) {
                // One sequence is one key at most: what libtermkey leaves of
                // it is no key either, and no characters.
                if (r == TERMKEY_RES_AGAIN) r = termkey_getkey_force(tk(handle_), &k);
                drop_termkey_bytes();
                if (!handle_) return Result::need_more;
                return r == TERMKEY_RES_KEY ? finish(r, &k, key) : Result::dropped;
            }
            if (r == TERMKEY_RES_KEY) return finish(r, &k, key);
            if (r == TERMKEY_RES_AGAIN && queue_.empty()) return Result::ambiguous;
        }
        if (queue_.empty()) return Result::need_more;
        if (queue_[0] != esc) {
            const size_t taken = take_characters();
            if (taken == 0) return Result::ambiguous; // a character cut short: the rest may follow
            continue;
        }
        const size_t length = sequence_length(queue_, (flags_ & TERMKEY_FLAG_UTF8) != 0);
        if (length == 0) return Result::ambiguous; // the rest may follow soon
        if (termkey_pending()) {
            drop_termkey_bytes(); // a character cut short by the sequence
            if (!handle_) return Result::need_more;
        }
        const std::string form = xterm_form(std::string_view(queue_).substr(0, length));
        queue_.erase(0, length);
        if (length > longest_sequence) return Result::dropped;
        switch (sgr_mouse(form, &mouse_)) {
        case SgrMouse::report: return Result::mouse;
        case SgrMouse::ignored: return Result::dropped;
        case SgrMouse::none: break;
        }
        if (is_no_key(form)) return Result::dropped;
        push(form);
        complete_ = true;
    }
}

// Hands libtermkey the whole, valid characters before the next Esc and
// drops the bytes that are none: C1 bytes (libtermkey would take 9Bh for a
// control sequence) and invalid UTF-8. Stops before a character cut short.
// Returns how many bytes it took from the queue.
size_t KeyDecoder::take_characters() {
    const bool utf8 = (flags_ & TERMKEY_FLAG_UTF8) != 0;
    std::string characters;
    size_t i = 0;
    while (i < queue_.size() && queue_[i] != esc) {
        const unsigned char c = static_cast<unsigned char>(queue_[i]);
        if (!utf8) {
            if (c < 0x80 || c > 0x9F) characters += static_cast<char>(c);
            ++i;
            continue;
        }
        const detail::Utf8Character character =
            detail::utf8_character(queue_.data() + i, queue_.size() - i);
        if (character.cut_short) break;
        if (character.length != 0) characters.append(queue_, i, character.length);
        i += character.length != 0 ? character.length : 1;
    }
    queue_.erase(0, i);
    if (!characters.empty()) push(characters);
    return i;
}

KeyDecoder::Result KeyDecoder::force(uint16_t* key) {
    if (!handle_) return Result::need_more;
    if (!queue_.empty() && queue_[0] != esc) {
        queue_.clear(); // a character cut short
        return Result::dropped;
    }
    if (!queue_.empty()) {
        // Esc [ or Esc O alone is Alt and a character; a sequence cut short
        // is no key, and its bytes are no characters either.
        const size_t start = queue_.size() > 1 && queue_[1] == esc ? 2 : 1;
        const bool cut_short =
            queue_.size() > start + 1 && (queue_[start] == '[' || queue_[start] == 'O');
        if (!cut_short) push(queue_);
        queue_.clear();
        if (cut_short && !termkey_pending()) return Result::dropped;
    }
    TermKeyKey k;
    std::memset(&k, 0xFF, sizeof k); // no type of libtermkey's, should it leave it unset
    const TermKeyResult r = termkey_getkey_force(tk(handle_), &k);
    drop_termkey_bytes();
    if (!handle_) return Result::need_more;
    return finish(r, &k, key);
}

void KeyDecoder::drop_termkey_bytes() {
    complete_ = false;
    if (!termkey_pending()) return;
    termkey_destroy(tk(handle_));
    handle_ = termkey_new_abstract(term_.c_str(), flags_);
}

KeyDecoder::Result KeyDecoder::finish(int result, const void* termkey_key, uint16_t* key) {
    if (result == TERMKEY_RES_AGAIN) return Result::ambiguous;
    if (result != TERMKEY_RES_KEY) return Result::need_more;
    const TermKeyKey& k = *static_cast<const TermKeyKey*>(termkey_key);
    // libtermkey 0.22 reports some sequences it cannot parse (Esc [ = S) as a
    // key of no type it defines: the type is read as a number first.
    int type = 0;
    std::memcpy(&type, &k.type, sizeof type);
    std::optional<uint16_t> w;
    switch (type) {
    case TERMKEY_TYPE_UNICODE:
        w = character_key(k.code.codepoint, k.modifiers, (flags_ & TERMKEY_FLAG_UTF8) != 0);
        break;
    case TERMKEY_TYPE_FUNCTION:
        w = function_key(k.code.number, k.modifiers, vt220_function_keys(term_));
        break;
    case TERMKEY_TYPE_KEYSYM: {
        int sym = 0;
        std::memcpy(&sym, &k.code.sym, sizeof sym);
        if (sym > TERMKEY_SYM_UNKNOWN && sym < TERMKEY_N_SYMS)
            w = keysym_key(static_cast<TermKeySym>(sym), k.modifiers);
        break;
    }
    default: break; // mouse, reports and unknown sequences
    }
    if (!w) return Result::dropped;
    *key = *w;
    return Result::key;
}

bool KeyDecoder::pending() const {
    return handle_ && (!queue_.empty() || termkey_pending());
}

// Between calls libtermkey holds only whole characters, as they were fed: a
// sequence handed to it in its xterm form is decoded in the same call.
size_t KeyDecoder::undecoded() const {
    if (!handle_) return 0;
    const size_t held =
        termkey_get_buffer_size(tk(handle_)) - termkey_get_buffer_remaining(tk(handle_));
    return queue_.size() + held;
}

void KeyDecoder::clear() {
    if (handle_) termkey_destroy(tk(handle_));
    handle_ = termkey_new_abstract(term_.c_str(), flags_);
    queue_.clear();
    complete_ = false;
}

std::vector<uint16_t> decode_keys(const char* term, bool utf8, std::string_view bytes) {
    KeyDecoder decoder(term, utf8);
    decoder.feed(bytes);
    std::vector<uint16_t> keys;
    for (;;) {
        uint16_t key = 0;
        KeyDecoder::Result r = decoder.next(&key);
        if (r == KeyDecoder::Result::ambiguous) r = decoder.force(&key);
        if (r == KeyDecoder::Result::key) keys.push_back(key);
        if (r == KeyDecoder::Result::need_more) break;
    }
    return keys;
}

namespace {

// One pass of drop_mouse_reports.
size_t drop_mouse_reports_once(char* bytes, size_t length) {
    size_t kept = 0;
    for (size_t i = 0; i < length;) {
        const bool csi = bytes[i] == esc && i + 2 < length && bytes[i + 1] == '[';
        size_t end = i; // past the report at i, if one is there
        if (csi && bytes[i + 2] == '<') {
            end = i + 3;
            while (end < length && (is_digit(bytes[end]) || bytes[end] == ';')) ++end;
            if (end < length && bytes[end] != 'M' && bytes[end] != 'm')
                end = i; // no report
            else if (end < length)
                ++end;
        } else if (csi && bytes[i + 2] == 'M') {
            end = i + 6 < length ? i + 6 : length;
        }
        if (end > i) {
            i = end;
        } else {
            bytes[kept++] = bytes[i++];
        }
    }
    return kept;
}

} // namespace

// Again while a pass takes something out: what is left around a report may
// join into one (ESC [ before it and < 0 ; 1 ; 1 M after).
size_t drop_mouse_reports(char* bytes, size_t length) {
    for (size_t left = drop_mouse_reports_once(bytes, length); left < length;
         left = drop_mouse_reports_once(bytes, length))
        length = left;
    return length;
}

} // namespace textscreen::host
