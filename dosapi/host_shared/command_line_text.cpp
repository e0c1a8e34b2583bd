// command_line_text.cpp: the command lines' gathered output, its hex and \u00XX escapes, and their refusal of an option.
#include "dosapi/host_shared/command_line_text.h"

#include <stdlib.h>
#include <string.h>

// Gathers small pieces of output into large writes, and turns what getopt_long rejects into a
// refusal message. Text, numbers and hex digits all pass through out_byte or out_bytes into the
// buffer of the current out_file, whose write function gets the bytes when the next piece does not
// fit or at out_flush. For the streams' own buffer that function is out_raw, which chooses the
// destination only then, so the settings at the time of the write decide where gathered bytes go.
static host_stream out_stream = host_output;
static void (*output_instead)(const char *bytes, size_t count);

static void out_raw(const char *bytes, size_t count)
{
    if (output_instead && out_stream == host_output)
        output_instead(bytes, count);
    else
        host_write(out_stream, bytes, count);
}

static out_file streams = {out_raw, 0, {}};
static out_file *gathering = &streams;

void out_flush(void)
{
    if (gathering->count)
        gathering->write(gathering->buffer, gathering->count);
    gathering->count = 0;
}

void out_to(host_stream stream)
{
    // Bytes gathered for the old stream must leave first, because out_raw reads out_stream only
    // when it writes.
    out_flush();
    out_stream = stream;
}

void out_gather_into(out_file *file)
{
    gathering = file ? file : &streams;
}

void out_instead_of_output(void (*write)(const char *bytes, size_t count))
{
    output_instead = write;
}

void out_byte(char c)
{
    // The buffer is emptied before a store, not after one, so it may stay completely full between
    // calls.
    if (gathering->count == sizeof gathering->buffer)
        out_flush();
    gathering->buffer[gathering->count++] = c;
}

void out_bytes(const char *bytes, size_t count)
{
    if (count > sizeof gathering->buffer - gathering->count)
        out_flush();
    // A run larger than the whole buffer goes straight out; the flush above has already sent the
    // earlier bytes, so the order holds.
    if (count > sizeof gathering->buffer) {
        gathering->write(bytes, count);
        return;
    }
    memcpy(gathering->buffer + gathering->count, bytes, count);
    gathering->count += count;
}

void out_text(const char *text)
{
    out_bytes(text, strlen(text));
}

void out_number(uint64_t value, int digits)
{
    char text[24];
    int at = (int)sizeof text;
    // Digits are filled in from the end, lowest first. The body runs at least once, so 0 gives
    // "0"; 7 with `digits` 2 gives "07". A 64-bit value needs at most 20 of the 24 places, and
    // `digits` must not exceed 24.
    do {
        text[--at] = (char)('0' + value % 10);
        value /= 10;
        digits--;
    } while (value || digits > 0);
    out_bytes(text + at, sizeof text - (size_t)at);
}

void out_hex_byte(unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out_byte(digits[byte >> 4]);
    out_byte(digits[byte & 15]);
}

void out_hex_escape(unsigned char byte)
{
    out_text("\\u00");
    out_hex_byte(byte);
}

int refuse_option(const struct option *options, int code, const char *argument)
{
    const char *name = 0;
    for (const struct option *option = options; option->name; option++)
        if (optopt != 0 && option->val == optopt)
            name = option->name;
    if (code == ':')
        return host_refuse("option '--", name, "' needs a value", (const char *)0);
    // The second dash tells a long option given a value, as in "--name=x", from a mistyped letter
    // that happens to equal some option's val.
    if (name && argument[1] == '-')
        return host_refuse("option '--", name, "' takes no value", (const char *)0);
    if (optopt != 0) {
        char letter[3] = {'-', (char)optopt, '\0'};
        return host_refuse("unrecognized option '", letter, "'", (const char *)0);
    }
    // "--=x" names no option, rather than every one.
    size_t length = strcspn(argument + 2, "=");
    int matches = 0;
    size_t names_size = 1;
    for (const struct option *option = options; length && option->name; option++)
        if (strncmp(option->name, argument + 2, length) == 0) {
            matches++;
            // Five bytes for the space, two quotes and two dashes around each name: " '--top'"
            // takes 8. The initial 1 is for the terminator.
            names_size += strlen(option->name) + 5;
        }
    if (matches > 1) {
        // As du names them: " '--top' '--time'", in the table's order. The
        // names are the program's own; what was typed is quoted by
        // host_refuse, which shows a control byte as "?".
        char *typed = strndup(argument, length + 2);
        char *names = (char *)malloc(names_size);
        if (names) {
            names[0] = '\0';
            for (const struct option *option = options; option->name; option++)
                if (strncmp(option->name, argument + 2, length) == 0) {
                    strcat(names, " '--");
                    strcat(names, option->name);
                    strcat(names, "'");
                }
        }
        // If memory runs out, the message still appears, with the whole argument quoted or the
        // list left off.
        int status = host_refuse("option '", typed ? typed : argument,
                                 names ? "' is ambiguous; possibilities:" : "' is ambiguous", names ? names : "",
                                 (const char *)0);
        free(names);
        free(typed);
        return status;
    }
    return host_refuse("unrecognized option '", argument, "'", (const char *)0);
}
