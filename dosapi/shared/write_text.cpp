// write_text.cpp: the formatted text writer, with just the conversions the programs use.
#include "dosapi/dosapi.h"
#include "dosapi/shared/console_hooks.h"

#include <stdarg.h>

// Output is gathered in a small buffer and handed on in pieces, so a line of
// any length goes out without a limit of its own.
static char pending[256];
static size_t pending_count;

static void flush_pending(void)
{
    if (pending_count) {
        console_output(pending, pending_count);
        pending_count = 0;
    }
}

static void put_byte(char c)
{
    if (pending_count == sizeof pending)
        flush_pending();
    pending[pending_count++] = c;
}

static bool is_control(char c)
{
    return (unsigned char)c < 32 || c == 127;
}

// Printable ASCII, told by one comparison: the bytes the report is made of.
static bool is_plain(char c)
{
    return (unsigned char)(c - ' ') < 95;
}

static bool all_plain(const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (!is_plain(text[i]))
            return false;
    return true;
}

// Bytes of the format or of a value, each newline as CR LF; a control byte
// of a %s value goes through the backend's choice of what to show, every
// other byte shows as itself. Runs of plain bytes go straight into the
// buffer.
static void put_text(const char *text, size_t length, bool text_value = false)
{
    const char *end = text + length;
    while (text < end) {
        size_t room = sizeof pending - pending_count, left = (size_t)(end - text);
        char *to = pending + pending_count, *stop = to + (left < room ? left : room);
        while (to < stop && is_plain(*text))
            *to++ = *text++;
        pending_count = (size_t)(to - pending);
        if (to == stop) {
            if (text < end)
                flush_pending();
            continue;
        }
        char c = *text++;
        if (is_control(c)) {
            if (text_value)
                c = console_text_byte(c);
            if (c == '\n')
                put_byte('\r');
        }
        put_byte(c);
    }
}

static void put_padded(const char *text, size_t length, int width, char pad, bool text_value = false)
{
    for (int i = (int)length; i < width; i++)
        put_byte(pad);
    put_text(text, length, text_value);
}

static void put_number(long value, int width, bool zero_pad)
{
    char digits[24];
    size_t count = 0;
    // Work in unsigned so that the most negative value has a magnitude too.
    unsigned long magnitude = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
    do {
        digits[sizeof digits - 1 - count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) {
        if (zero_pad) {
            put_byte('-');
            width--;
        } else {
            digits[sizeof digits - 1 - count++] = '-';
        }
    }
    put_padded(digits + sizeof digits - count, count, width, zero_pad ? '0' : ' ');
}

void write_text(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    for (const char *p = format; *p; p++) {
        if (*p != '%') {
            const char *run = p;
            while (p[1] && p[1] != '%')
                p++;
            put_text(run, (size_t)(p + 1 - run));
            continue;
        }
        p++;
        bool zero_pad = false;
        if (*p == '0') {
            zero_pad = true;
            p++;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        bool is_long = false;
        if (*p == 'l') {
            is_long = true;
            p++;
        }
        if (*p == 'd') {
            put_number(is_long ? va_arg(args, long) : va_arg(args, int), width, zero_pad);
        } else if (*p == 'c') {
            char c = (char)va_arg(args, int);
            put_padded(&c, 1, width, ' ');
        } else if (*p == 's') {
            const char *text = va_arg(args, const char *);
            size_t length = 0;
            while (text[length])
                length++;
            if (p[1] == '\0' && pending_count == 0 && length > 0 && (size_t)width <= length &&
                length <= sizeof pending && all_plain(text, length)) {
                // The whole output is this value as it is, in one piece, as
                // the buffer would have sent it: it goes out without a copy.
                console_output(text, length);
                break;
            }
            put_padded(text, length, width, ' ', true);
        } else if (*p == '%') {
            put_byte('%');
        } else {
            break;  // a conversion the programs never use: stop rather than misread the arguments
        }
    }
    va_end(args);
    flush_pending();
}
