#include "front.h"
namespace host {
bool front_open(std::string* e) { *e = "demo: no terminal front yet"; return false; }
void front_close() {}
bool front_key_ready() { return false; }
bool front_take_key(uint16_t*) { return false; }
void front_discard_keys() {}
}
