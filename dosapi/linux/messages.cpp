// messages.cpp: host_say, host_name_program, host_complain, host_refuse (host.h): the one way a line for a person is written, what it quotes kept from sending the terminal commands, and the program's name each message begins with.
#include "dosapi/linux/terminal.h"

#include "dosapi/host.h"

#include <errno.h>
#include <stdarg.h>
#include <unistd.h>

// Both programs link this backend, so its messages take the name from the
// program; one started before its command line names it is called as it
// was started.
static const char *name_of_program;

void host_name_program(const char *name)
{
    name_of_program = name;
}

const char *program_name(void)
{
    return name_of_program ? name_of_program : program_invocation_short_name;
}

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

static void line_text(line_buffer *line, const char *text)
{
    for (; *text; text++)
        line_byte(line, (unsigned char)*text < 32 || *text == 127 ? '?' : *text);
}

// "<program>: " first when `program` is given.
static void say(host_stream stream, const char *program, const char *piece, va_list more)
{
    line_buffer line;
    line.fd = stream == host_errors ? STDERR_FILENO : STDOUT_FILENO;
    line.count = 0;
    if (program) {
        line_text(&line, program);
        line_text(&line, ": ");
    }
    for (; piece; piece = va_arg(more, const char *))
        line_text(&line, piece);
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
