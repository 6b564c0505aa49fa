// The heap: blocks of memory a program asks for while it runs and gives
// back, the same way on every machine, first fit over the free blocks in
// address order, neighbours joined again as they are released.
//
// A block starts at a multiple of 16 bytes and takes its size rounded up to
// 16 with 8 bytes of its own; its contents are whatever the memory held. When
// no free block fits, allocation_failure_hook (runtime.h) is asked with the
// size: 0 ends the program as run-time error 203 at the call, 1 gives null, 2
// tries again if the hook released memory (else it counts as 0). A failed
// allocation made by the hook itself is not asked about again and counts as
// 0. Releasing null is nothing; releasing anything that is not a live block
// of the heap (twice, or a pointer into a block) ends the program as run-time
// error 204 at the call, and the heap stays as it was.
//
// Built for DOS and the web, the run time's heap is also the program's new
// and delete (every form but the nothrow ones): a new that fails is run-time
// error 203 whatever the hook answers, as a new-expression has no null to
// give, and a delete of what is not a live block is 204. On the host new and
// delete stay the C++ library's, which the host's own code uses too.
#pragma once

#include <textscreen/version.h>

#include <stdint.h>

namespace textscreen {

// A block of at least `size` bytes (0 gives a block of its own too).
void* heap_allocate(uint32_t size);

// Gives the block back to the heap.
void heap_release(void* block);

// The bytes the free blocks could give, all of them together, and the
// largest one alone: heap_allocate(heap_largest_free_block()) succeeds.
uint32_t heap_free_bytes();
uint32_t heap_largest_free_block();

} // namespace textscreen
