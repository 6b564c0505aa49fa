// Build tool: writes keys.js, the web page's copy of the PC's key table
// (pc_keys.h), so that the page's keyboard gives the very words the
// terminal's does and holds no table of its own.
//
//   pc_keys_js OUT.js
#include <cstdio>

#include "js_tool.h"
#include "pc_keys.h"

using namespace textscreen;

namespace {

void write_keys(FILE* out) {
    std::fprintf(out,
                 "// The PC's keys, generated at build time from platform/pc/include/pc_keys.h\n"
                 "// (which says what the words are); do not edit.\n"
                 "// @ts-check\n\n"
                 "/**\n"
                 " * @typedef {object} PcKey a key of the PC\n"
                 " * @property {number} scan its scan code\n"
                 " * @property {number} plain its BIOS word alone (0: none)\n"
                 " * @property {number} shift its word with Shift\n"
                 " * @property {number} ctrl its word with Ctrl\n"
                 " * @property {number} alt its word with Alt\n"
                 " */\n\n"
                 "/** @type {ReadonlyMap<string, Readonly<PcKey>>} each key by its place "
                 "(KeyboardEvent.code) */\n"
                 "export const pcKeys = new Map([\n");
    for (const PcKey& key : pc_keys)
        std::fprintf(out,
                     "  ['%s', { scan: 0x%02x, plain: 0x%04x, shift: 0x%04x, ctrl: 0x%04x, "
                     "alt: 0x%04x }],\n",
                     key.code, key.scan, key.plain, key.shift, key.ctrl, key.alt);
    std::fprintf(out, "]);\n\n"
                      "// The word each character 00h-7Fh is typed as: its key's alone or with "
                      "Shift\n// (0: no key types it).\n"
                      "export const typedWords = Object.freeze([");
    for (uint32_t c = 0; c < 0x80; ++c)
        std::fprintf(out, "%s0x%04x,", c % 8 ? " " : "\n  ", pc_typed_word(c));
    std::fprintf(out, "\n]);\n");
}

} // namespace

int main(int argc, char** argv) {
    return js_tool_main(argc, argv, write_keys);
}
