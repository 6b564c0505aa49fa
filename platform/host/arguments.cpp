// The program's arguments on the host: the process's own, kept by the entry
// point before the program starts (pc_arguments.h).
#include <cstring>

#include "pc_arguments.h"

namespace textscreen::host {

void keep_arguments(int count, char** arguments) {
    pc_clear_arguments();
    for (int i = 0; i < count; ++i)
        pc_add_argument(reinterpret_cast<const uint8_t*>(arguments[i]), std::strlen(arguments[i]));
}

} // namespace textscreen::host
