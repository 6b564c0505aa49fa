// libFuzzer target for the key decoder: any bytes, cut into reads anywhere,
// under any of the terminals it knows, decode without a crash or a hang into
// BIOS words that are never 0 and mouse reports of a cell on the terminal,
// and leave nothing undecoded at the end; the same bytes without their mouse
// reports (what the front gives back) have none left to take out.
#include "terminal/key_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace textscreen;

namespace {

void take(host::KeyDecoder& decoder, bool at_end) {
    for (;;) {
        uint16_t key = 0;
        host::KeyDecoder::Result r = decoder.next(&key);
        if (r == host::KeyDecoder::Result::ambiguous && at_end) r = decoder.force(&key);
        if (r == host::KeyDecoder::Result::key && key == 0) __builtin_trap();
        if (r == host::KeyDecoder::Result::mouse) {
            const host::MouseReport& m = decoder.mouse_report();
            if (m.column == 0 || m.row == 0 || m.button > 3 ||
                static_cast<int>(m.action) > static_cast<int>(host::MouseReport::Action::motion))
                __builtin_trap();
        }
        if (r == host::KeyDecoder::Result::need_more || r == host::KeyDecoder::Result::ambiguous)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the terminal, UTF-8 or not, and where reads end.
    static const char* const terms[] = {"xterm-256color", "linux", "rxvt-unicode-256color",
                                        "tmux-256color"};
    const uint8_t choice = data[0];
    host::KeyDecoder decoder(terms[choice & 3], (choice & 4) == 0);
    if (!decoder.valid()) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    uint32_t cut = choice;
    for (size_t at = 0; at < bytes.size();) {
        cut = cut * 1103515245u + 12345u;
        const size_t length = 1 + (cut >> 16) % 8;
        decoder.feed(bytes.substr(at, length));
        take(decoder, false);
        at += length;
    }
    take(decoder, true);
    if (decoder.pending()) __builtin_trap();
    std::string left(bytes);
    left.resize(host::drop_mouse_reports(left.data(), left.size()));
    const size_t once = left.size();
    if (once > bytes.size() || host::drop_mouse_reports(left.data(), left.size()) != once)
        __builtin_trap();
    return 0;
}
