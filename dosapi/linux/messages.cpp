// messages.cpp: host_say, host_complain, host_refuse (host.h): the one way a line for a person is written, and what it quotes kept from sending the terminal commands.
#include "dosapi/host.h"
#include "dosapi/linux/program_name.h"
#include "dosapi/linux/terminal.h"

#include <stdarg.h>
#include <unistd.h>

// A line is gathered here so that it goes out in one write; one longer than
// the buffer (a long path) goes out in as many as it needs.
struct line_buffer {
    int fd;
    size_t count;
    char bytes[1024];
};

static void line_byte(line_buffer *line, char c)
{
    if (line->count == sizeof line->bytes) {
        write_all(line->fd, line->bytes, line->count);
        line->count = 0;
    }
    line->bytes[line->count++] = c;
}

int host_utf8_length(const unsigned char *text)
{
    unsigned char first = text[0];
    unsigned char low = 0x80, high = 0xbf;
    int length;
    if (first >= 0xc2 && first <= 0xdf)
        length = 2;
    else if (first >= 0xe0 && first <= 0xef)
        length = 3;
    else if (first >= 0xf0 && first <= 0xf4)
        length = 4;
    else
        return 0;
    if (first == 0xe0)
        low = 0xa0;
    else if (first == 0xed)
        high = 0x9f;
    else if (first == 0xf0)
        low = 0x90;
    else if (first == 0xf4)
        high = 0x8f;
    if (text[1] < low || text[1] > high)
        return 0;
    for (int i = 2; i < length; i++)
        if (text[i] < 0x80 || text[i] > 0xbf)
            return 0;
    return length;
}

// A file or a pipe gets a name's bytes as they are, for a script to use.
int host_shown_length(const unsigned char *text, bool to_terminal)
{
    if (*text < 32 || *text == 127)
        return 0;
    return to_terminal && *text >= 128 ? host_utf8_length(text) : 1;
}

static void line_text(line_buffer *line, const char *text, bool to_terminal)
{
    for (const unsigned char *at = (const unsigned char *)text; *at; at++) {
        int length = host_shown_length(at, to_terminal);
        if (length == 0) {
            line_byte(line, '?');
            continue;
        }
        for (int i = 0; i < length; i++)
            line_byte(line, (char)at[i]);
        at += length - 1;
    }
}

// "<program>: " first when `program` is given.
static void say(host_stream stream, const char *program, const char *piece, va_list more)
{
    line_buffer line;
    line.fd = stream == host_errors ? STDERR_FILENO : STDOUT_FILENO;
    line.count = 0;
    bool to_terminal = isatty(line.fd);
    if (program) {
        line_text(&line, program, to_terminal);
        line_text(&line, ": ", to_terminal);
    }
    for (; piece; piece = va_arg(more, const char *))
        line_text(&line, piece, to_terminal);
    line_byte(&line, '\n');
    write_all(line.fd, line.bytes, line.count);
}

void host_say(host_stream stream, const char *piece, ...)
{
    va_list more;
    va_start(more, piece);
    say(stream, 0, piece, more);
    va_end(more);
}

void host_complain(const char *piece, ...)
{
    va_list more;
    va_start(more, piece);
    say(host_errors, program_name(), piece, more);
    va_end(more);
}

int host_refuse(const char *piece, ...)
{
    va_list more;
    va_start(more, piece);
    say(host_errors, program_name(), piece, more);
    va_end(more);
    const char *program = program_name();
    host_say(host_errors, program, ": try '", program, " --help' for more information", (const char *)0);
    return 1;
}
