/* com.ld: the layout of a .COM: code, constants and data from offset 100h of one 64 KB segment,
   then .bss, the heap, and the stack at the top of the block DOS gives, the segment's top at most. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

/* The stack's share of the block; the heap is what lies between .bss and it. The
   deepest walk a 250-byte path allows is 123 levels of about 30 bytes each, and
   the figures' redraw below the last of them takes a few hundred more: 10 KB
   leaves twice that for the BIOS, interrupt handlers and changes to come. */
__stack_bytes = 0x2800;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.text.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : { __bss_start = .; *(.bss .bss.* COMMON) __bss_end = .; }
    . = ALIGN(4);
    __heap_start = .;
    /* What a static link of code without relocations to keep adds, empty here. */
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.rel.*) *(.got .got.plt .igot.plt .iplt) }
}

ASSERT(__heap_start + __stack_bytes <= 0xfff0, "the program leaves no room for its stack in the segment")
