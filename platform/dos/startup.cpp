// The start of a .COM and the memory functions the compiler calls.
//
// DOS loads the image at offset 100h with CS = DS = ES = SS = the PSP and
// SP near the top of the segment, and clears nothing: the start-up code
// zeroes .bss, clears ESP's high half (clang addresses locals through ESP),
// keeps a copy of the command tail (PSP offset 80h, which is also the
// default disk transfer area, so DOS file searches would overwrite it),
// loads the segment registers the memory accessors rely on (GS = 0040h,
// FS = the colour text memory until the program selects its own), notes the
// BIOS timer's tick count for the program's clock and calls the program's
// entry with the stack aligned to 16 bytes, as clang assumes (it forms some
// stack addresses with OR, which a misaligned stack turns into wrong ones;
// DOS leaves SP at FFFEh). memcpy and friends are here because clang calls
// them for struct copies and zeroed aggregates even when freestanding; they
// rely on ES = DS, which the machine keeps.
#include <stddef.h>
#include <stdint.h>

asm(R"(
    .section .startup,"ax",@progbits
    .globl dos_start
dos_start:
    cld
    movzwl %sp, %esp
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movw $0x80, %si
    movw $dos_command_tail, %di
    movw $128, %cx
    rep movsb
    movw $0x0040, %ax
    movw %ax, %gs
    movl %gs:0x6C, %eax
    movl %eax, dos_start_ticks
    movw dos_text_segment, %ax
    movw %ax, %fs
    andl $-16, %esp
    calll program_entry
    .text
)");

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
    void* result = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return result;
}

void* memset(void* to, int value, size_t count) {
    void* result = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return result;
}

void* memmove(void* to, const void* from, size_t count) {
    if (to <= from || static_cast<const char*>(from) + count <= to) return memcpy(to, from, count);
    void* result = to;
    // Backwards from the last byte, then DF cleared again as the compiler assumes.
    to = static_cast<char*>(to) + count - 1;
    from = static_cast<const char*>(from) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return result;
}

int memcmp(const void* a, const void* b, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(a);
    const uint8_t* q = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < count; ++i)
        if (p[i] != q[i]) return p[i] - q[i];
    return 0;
}

} // extern "C"
