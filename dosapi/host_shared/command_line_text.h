// command_line_text.h: what both programs' command lines write with: output gathered and written in few writes, hex and JSON's \u00XX escape, and the refusal of what getopt_long could not take.
#ifndef DOSAPI_HOST_SHARED_COMMAND_LINE_TEXT_H
#define DOSAPI_HOST_SHARED_COMMAND_LINE_TEXT_H

#include "dosapi/host.h"

#include <getopt.h>
#include <stddef.h>
#include <stdint.h>

// Standard output, until out_to names the other stream. What is gathered
// goes out when the buffer is full and at out_flush, which the program
// calls before it ends or says anything else.
void out_to(host_stream stream);
void out_flush(void);
// From now on what goes to standard output is handed to `write` instead
// (a file the program writes its report to).
void out_instead_of_output(void (*write)(const char *bytes, size_t count));
// A file the program writes beside its documents, gathering in a buffer
// of its own that is handed to `write` when full and at out_flush.
struct out_file {
    void (*write)(const char *bytes, size_t count);
    size_t count;
    char buffer[65536];
};
// From now on what is written gathers in `file`, until a call with 0 puts
// it back on the streams. Neither gathering is flushed by the change, so a
// line written to the file between two of a document costs no write.
void out_gather_into(out_file *file);

void out_byte(char c);
// A run of bytes goes in whole where it fits, so that a line is rarely
// split between two writes.
void out_bytes(const char *bytes, size_t count);
void out_text(const char *text);
// A decimal number, at least `digits` wide with leading zeros.
void out_number(uint64_t value, int digits = 1);
// Two lowercase hex digits.
void out_hex_byte(unsigned char byte);
// JSON's "\u00XX": the character of the byte's number, for a byte that
// cannot go into a string as it is.
void out_hex_escape(unsigned char byte);

// What getopt_long returned as `code` (':' or '?') for `argument`, the
// argument it was at, refused as every refusal is (host_refuse): a long
// option without its value or with one it does not take, an unknown
// letter, an ambiguous abbreviation (naming the options it could be, in
// the table's order, as du does), an unknown option. getopt_long's own
// messages are to be off (opterr = 0): they would quote what was typed,
// control bytes and all. Returns host_refuse's exit status.
int refuse_option(const struct option *options, int code, const char *argument);

#endif
