/* A DOS .COM: one segment, the image loaded at 100h after the PSP, the
   start-up code first. .bss is not in the file; the start-up code zeroes it.
   The stack grows down from the segment's top, so the image and .bss must
   leave it room. */
ENTRY(dos_start)

/* Far memory, as offsets in the segments GS (0040h) and FS (text memory)
   hold: see machine_memory.h. */
dos_keyboard_head = 0x1A;
dos_keyboard_tail = 0x1C;
dos_timer_ticks = 0x6C;
dos_text_memory = 0;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.startup)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : {
        *(.data .data.*)
        __init_array_start = .;
        KEEP(*(.init_array .init_array.* .ctors .ctors.*))
        __init_array_end = .;
    }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.debug*) }

    ASSERT(__init_array_end == __init_array_start,
           "dynamic initialisation: the start-up code runs no constructors")
    ASSERT(__bss_end <= 0xF000, "the program leaves no room for a 4 KiB stack in its segment")
}
