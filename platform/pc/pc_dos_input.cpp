// The emulated PC's DOS: the buffered keyboard input of INT 21h function 0Ah
// (pc_core.h), as DOS gives it. The line is edited against a template (the
// buffer's own text when a CR follows its count) with DOS's editing keys,
// echoed on the console as DOS echoes it (a control character as ^ and its
// letter, a tab as blanks up to the next multiple of 8 columns, the CR alone
// at the end), and written into the buffer only when Enter ends it. Ctrl-C,
// or a Ctrl-Break that DOS sees, is echoed as ^C, raises INT 23h and, when
// that returns, starts the input again.
#include "pc_internal.h"

#include <textscreen/keys.h>

namespace textscreen {

using namespace pc;

namespace {

constexpr uint8_t ctrl_c = 0x03, bell = 0x07, backspace = 0x08, tab = 0x09, line_feed = 0x0A,
                  carriage_return = 0x0D, ctrl_z = 0x1A, escape = 0x1B;

// One call's line as it is being edited.
struct Line {
    FarAddress buffer;
    uint8_t most; // the characters it takes, the CR not counted
    uint8_t count;
    uint8_t text[255];
    uint8_t width[255]; // the columns each character's echo took
    uint8_t template_length;
    uint8_t template_text[255];
    uint16_t next;     // the template's character a copy takes next; past its end, none
    bool inserting;    // typed characters leave the template's place alone
    uint8_t searching; // F2 or F4 waits for the character to search for; else 0
    uint16_t column;   // DOS's count of the columns echoed since its last CR
};

uint8_t buffer_byte(const Line& line, uint16_t at) {
    return machine_read_byte(line.buffer.segment, static_cast<uint16_t>(line.buffer.offset + at));
}

void store_buffer_byte(const Line& line, uint16_t at, uint8_t value) {
    machine_store_byte(line.buffer.segment, static_cast<uint16_t>(line.buffer.offset + at), value);
}

void echo(Line& line, uint8_t character) {
    console_output(character);
    if (character == carriage_return)
        line.column = 0;
    else if (character == backspace) {
        if (line.column > 0) --line.column;
    } else if (character != bell && character != line_feed)
        ++line.column;
}

// An empty line, not inserting, the template's first character next.
void empty_line(Line& line) {
    line.count = 0;
    line.next = 0;
    line.inserting = false;
    line.searching = 0;
}

// The line as a call starts it: the template is the buffer's text when its
// count fits and a CR follows it; else there is none.
void begin(Line& line) {
    empty_line(line);
    const uint8_t length = buffer_byte(line, 1);
    line.template_length = 0;
    if (length > line.most ||
        buffer_byte(line, static_cast<uint16_t>(2 + length)) != carriage_return)
        return;
    line.template_length = length;
    for (uint16_t i = 0; i < length; ++i)
        line.template_text[i] = buffer_byte(line, static_cast<uint16_t>(2 + i));
}

// Adds a character to the line and echoes it; a full line rings the bell
// instead (false).
bool put(Line& line, uint8_t character) {
    if (line.count == line.most) {
        echo(line, bell);
        return false;
    }
    uint8_t width = 1;
    if (character == tab)
        width = static_cast<uint8_t>(8 - line.column % 8);
    else if (character < 0x20)
        width = 2;
    line.width[line.count] = width;
    line.text[line.count++] = character;
    if (character == tab) {
        for (uint8_t i = 0; i < width; ++i) echo(line, ' ');
    } else if (character < 0x20) {
        echo(line, '^');
        echo(line, static_cast<uint8_t>(character + 0x40));
    } else {
        echo(line, character);
    }
    return true;
}

// A character typed: the template's place moves on with it unless inserting.
void type(Line& line, uint8_t character) {
    if (put(line, character) && !line.inserting) ++line.next;
}

// Backspace: the last character off the line and its echo blanked, the
// template's place one back.
void erase_last(Line& line) {
    if (line.count == 0) return;
    const uint8_t width = line.width[--line.count];
    for (uint8_t i = 0; i < width; ++i) {
        echo(line, backspace);
        echo(line, ' ');
        echo(line, backspace);
    }
    if (line.next > 0) --line.next;
}

// The template's next character onto the line; false when there is none or
// the line is full.
bool copy_one(Line& line) {
    if (line.next >= line.template_length) return false;
    if (!put(line, line.template_text[line.next])) return false;
    ++line.next;
    return true;
}

// F2 and F4: where `character` stands in the template after the next
// character a copy takes; nothing happens when it stands nowhere there.
void search(Line& line, uint8_t function, uint8_t character) {
    uint16_t at = static_cast<uint16_t>(line.next + 1);
    while (at < line.template_length && line.template_text[at] != character) ++at;
    if (at >= line.template_length) return;
    if (function == scan_f4) {
        line.next = at;
        return;
    }
    while (line.next < at && copy_one(line)) {
    }
}

// Esc and F5: a mark, then the line starts again on the next row.
void start_again(Line& line, uint8_t mark) {
    echo(line, mark);
    echo(line, carriage_return);
    echo(line, line_feed);
    empty_line(line);
}

void editing_key(Line& line, uint8_t scan) {
    switch (scan) {
    case scan_f1:
    case scan_right: copy_one(line); break;
    case scan_f2:
    case scan_f4: line.searching = scan; break;
    case scan_f3:
        while (copy_one(line)) {
        }
        break;
    case scan_f5: // the line becomes the template, to be edited again
        line.template_length = line.count;
        for (uint16_t i = 0; i < line.count; ++i) line.template_text[i] = line.text[i];
        start_again(line, '@');
        break;
    case scan_f6: type(line, ctrl_z); break;
    case scan_insert: line.inserting = !line.inserting; break;
    case scan_delete:
        if (line.next < line.template_length) ++line.next;
        break;
    case scan_left: erase_last(line); break;
    default: break; // an extended key DOS gives no meaning
    }
}

// The next key from the BIOS; a Ctrl-Break that DOS sees comes as Ctrl-C.
// When the program took the break vector itself, its handler has had the
// break, and the key the BIOS then gives means nothing to DOS.
uint16_t read_key() {
    for (;;) {
        count_poll();
        const uint16_t key = wait_for_key();
        if (!core.break_arrived) return key;
        core.break_arrived = false;
        if (core.vectors[vector_keyboard_break] == nullptr) return ctrl_c;
    }
}

// INT 23h; an unused vector points at an IRET, which returns at once.
void raise_ctrl_break(const ServiceRegisters* regs) {
    if (core.vectors[vector_ctrl_break] == nullptr) return;
    InterruptContext context{};
    context.regs = *regs;
    core.vectors[vector_ctrl_break](&context);
}

// Enter: the line and its CR into the buffer, its count into byte 1.
void finish(Line& line) {
    for (uint16_t i = 0; i < line.count; ++i)
        store_buffer_byte(line, static_cast<uint16_t>(2 + i), line.text[i]);
    store_buffer_byte(line, static_cast<uint16_t>(2 + line.count), carriage_return);
    store_buffer_byte(line, 1, line.count);
    echo(line, carriage_return);
}

} // namespace

void pc::buffered_input(ServiceRegisters* regs) {
    Line line{};
    line.buffer = FarAddress{regs->ds, regs->dx};
    const uint8_t size = buffer_byte(line, 0);
    if (size == 0) return;
    line.most = static_cast<uint8_t>(size - 1);
    line.column = load(bda_cursor_column);
    begin(line);
    for (;;) {
        const uint16_t key = read_key();
        const uint8_t character = static_cast<uint8_t>(key);
        if (character == ctrl_c) {
            echo(line, '^');
            echo(line, 'C');
            echo(line, carriage_return);
            echo(line, line_feed);
            raise_ctrl_break(regs);
            begin(line); // an INT 23h that returns: DOS starts the call again
            continue;
        }
        if (line.searching != 0) {
            const uint8_t function = line.searching;
            line.searching = 0;
            if (character != key_extended) search(line, function, character);
            continue;
        }
        switch (character) {
        case key_extended: editing_key(line, static_cast<uint8_t>(key >> 8)); break;
        case carriage_return: finish(line); return;
        case line_feed: // a new row for the same line
            echo(line, carriage_return);
            echo(line, line_feed);
            break;
        case backspace: erase_last(line); break;
        case escape: start_again(line, '\\'); break;
        default: type(line, character);
        }
    }
}

} // namespace textscreen
