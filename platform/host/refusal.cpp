// The host's refusal line (machine_show_refusal of the seam): the terminal
// first goes back to the shell, so that the line stays below the picture,
// readable, on standard error.
#include <cerrno>
#include <unistd.h>

#include "front.h"
#include "machine.h"

namespace textscreen {

void machine_show_refusal(const uint8_t* line, size_t length) {
    host::front_close();
    uint8_t out[256];
    const size_t count = length < sizeof out - 1 ? length : sizeof out - 1;
    for (size_t i = 0; i < count; ++i) out[i] = line[i];
    out[count] = '\n';
    size_t done = 0;
    while (done < count + 1) {
        const ssize_t written = write(STDERR_FILENO, out + done, count + 1 - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

} // namespace textscreen
