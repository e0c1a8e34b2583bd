// scan_fields.cpp: the fields of a saved scan's line read exactly as --save writes them: literals, numbers, a row's 13 numbers, drive letters, and JSON strings and paths decoded to their exact bytes.
#include "survey/host/scan_fields.h"

#include "dosapi/host.h"

#include <stdlib.h>
#include <string.h>

static bool append_byte(bytes_buffer &buffer, char byte)
{
    if (buffer.length + 1 >= buffer.capacity) {
        size_t capacity = buffer.capacity ? buffer.capacity * 2 : 256;
        char *grown = (char *)realloc(buffer.bytes, capacity);
        if (!grown)
            return false;
        buffer.bytes = grown;
        buffer.capacity = capacity;
    }
    buffer.bytes[buffer.length++] = byte;
    buffer.bytes[buffer.length] = '\0';
    return true;
}

bool set_bytes(bytes_buffer &buffer, const char *bytes, size_t length)
{
    buffer.length = 0;
    if (!append_byte(buffer, '\0'))
        return false;
    buffer.length = 0;
    for (size_t i = 0; i < length; i++)
        if (!append_byte(buffer, bytes[i]))
            return false;
    return true;
}

// False, with the first reason kept.
bool refuse(scan_reading &reading, const char *reason)
{
    if (!reading.refusal)
        reading.refusal = reason;
    return false;
}

bool memory_ran_out(scan_reading &reading)
{
    reading.short_of_memory = true;
    return false;
}

bool take(scan_reading &reading, const char *literal)
{
    size_t length = strlen(literal);
    if ((size_t)(reading.end - reading.at) < length || memcmp(reading.at, literal, length) != 0)
        return false;
    reading.at += length;
    return true;
}

// A whole number as JSON writes one: no sign, no leading zero, no fraction,
// and no more than 64 bits hold.
bool take_number(scan_reading &reading, uint64_t *value)
{
    const char *at = reading.at;
    if (at == reading.end || *at < '0' || *at > '9' ||
        (*at == '0' && at + 1 < reading.end && at[1] >= '0' && at[1] <= '9'))
        return false;
    uint64_t number = 0;
    for (; at < reading.end && *at >= '0' && *at <= '9'; at++) {
        uint64_t digit = (uint64_t)(*at - '0');
        if (number > (UINT64_MAX - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    reading.at = at;
    *value = number;
    return true;
}

// JSON's \u takes either case; the exact bytes are written in lowercase.
static int hex_digit(char c, bool upper_too)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (upper_too && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static bool take_utf8(scan_reading &reading, uint32_t code)
{
    char encoded[4];
    int length;
    if (code < 0x80) {
        encoded[0] = (char)code;
        length = 1;
    } else if (code < 0x800) {
        encoded[0] = (char)(0xc0 | code >> 6);
        encoded[1] = (char)(0x80 | (code & 0x3f));
        length = 2;
    } else if (code < 0x10000) {
        encoded[0] = (char)(0xe0 | code >> 12);
        encoded[1] = (char)(0x80 | (code >> 6 & 0x3f));
        encoded[2] = (char)(0x80 | (code & 0x3f));
        length = 3;
    } else {
        encoded[0] = (char)(0xf0 | code >> 18);
        encoded[1] = (char)(0x80 | (code >> 12 & 0x3f));
        encoded[2] = (char)(0x80 | (code >> 6 & 0x3f));
        encoded[3] = (char)(0x80 | (code & 0x3f));
        length = 4;
    }
    for (int i = 0; i < length; i++)
        if (!append_byte(reading.text, encoded[i]))
            return memory_ran_out(reading);
    return true;
}

static bool take_four_hex(scan_reading &reading, uint32_t *code)
{
    if (reading.end - reading.at < 4)
        return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        int digit = hex_digit(reading.at[i], true);
        if (digit < 0)
            return false;
        value = value << 4 | (uint32_t)digit;
    }
    reading.at += 4;
    *code = value;
    return true;
}

// "\uXXXX", a surrogate pair as the one character it stands for; a lone
// surrogate, and NUL, which no name holds, are no string of a scan.
static bool take_unicode_escape(scan_reading &reading)
{
    uint32_t code;
    if (!take_four_hex(reading, &code) || code == 0 || (code >= 0xdc00 && code < 0xe000))
        return false;
    if (code >= 0xd800 && code < 0xdc00) {
        uint32_t low;
        if (!take(reading, "\\u") || !take_four_hex(reading, &low) || low < 0xdc00 || low >= 0xe000)
            return false;
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
    }
    return take_utf8(reading, code);
}

// A JSON string, decoded into reading.text: escapes as JSON has them, and
// bytes as they are only when they are printable or valid UTF-8, as
// out_json_string writes them.
static bool take_string(scan_reading &reading)
{
    reading.text.length = 0;
    if (!append_byte(reading.text, '\0'))
        return memory_ran_out(reading);
    reading.text.length = 0;
    if (!take(reading, "\""))
        return false;
    while (reading.at < reading.end && *reading.at != '"') {
        unsigned char c = (unsigned char)*reading.at;
        if (c == '\\') {
            reading.at++;
            if (reading.at == reading.end)
                return false;
            char escaped = *reading.at++;
            static const char escapes[] = "\"\\/bfnrt", meanings[] = "\"\\/\b\f\n\r\t";
            const char *known = escaped ? strchr(escapes, escaped) : 0;
            if (escaped == 'u') {
                if (!take_unicode_escape(reading))
                    return false;
            } else if (!known || !append_byte(reading.text, meanings[known - escapes])) {
                return known ? memory_ran_out(reading) : false;
            }
            continue;
        }
        if (c < 32 || c == 127)
            return false;
        int length = c < 128 ? 1 : host_utf8_length((const unsigned char *)reading.at);
        if (length == 0 || length > reading.end - reading.at)
            return false;
        for (int i = 0; i < length; i++)
            if (!append_byte(reading.text, reading.at[i]))
                return memory_ran_out(reading);
        reading.at += length;
    }
    return take(reading, "\"");
}

// The exact bytes of a path as lowercase hex, into reading.text.
static bool take_hex_path(scan_reading &reading)
{
    if (!take(reading, "\""))
        return false;
    reading.text.length = 0;
    for (;;) {
        if (reading.at < reading.end && *reading.at == '"')
            break;
        if (reading.end - reading.at < 2)
            return false;
        int high = hex_digit(reading.at[0], false), low = hex_digit(reading.at[1], false);
        if (high < 0 || low < 0 || (high | low) == 0)
            return false;
        if (!append_byte(reading.text, (char)(high << 4 | low)))
            return memory_ran_out(reading);
        reading.at += 2;
    }
    reading.at++;
    return reading.text.length > 0;
}

// A path field, `name` then, when the writer found its string inexact,
// `name`_bytes, whose bytes are the path's: into reading.text.
bool take_path(scan_reading &reading, const char *field, const char *bytes_field)
{
    if (!take(reading, field) || !take_string(reading))
        return false;
    return !take(reading, bytes_field) || take_hex_path(reading);
}

// "drive": "C"
bool take_drive(scan_reading &reading, uint16_t *drive)
{
    if (!take(reading, "\"drive\": \"") || reading.end - reading.at < 2 || reading.at[0] < 'A' || reading.at[0] > 'Z' ||
        reading.at[1] != '"')
        return false;
    *drive = (uint16_t)(reading.at[0] - 'A' + 1);
    reading.at += 2;
    return true;
}

bool take_numbers(scan_reading &reading, uint64_t *values)
{
    if (!take(reading, "["))
        return false;
    for (int i = 0; i < bucket_count; i++)
        if ((i && !take(reading, ", ")) || !take_number(reading, &values[i]))
            return false;
    return take(reading, "]");
}
