// command_line.cpp: Ostrel's entry point on a host: its options and directories, the drive table, the report for scripts, and the directories left unread.
#include "survey/age_buckets.h"
#include "survey/survey_run.h"

#include "dosapi/host.h"

#include <stdio.h>

// The survey itself is the DOS program's, untouched: directories named
// become the drive table and the run gets their letters as keys, then ESC.

static const char usage[] =
    "Usage: ostrel [--json] [DIRECTORY]...\n"
    "  or:  ostrel --drives [DIRECTORY]...\n"
    "  or:  ostrel --help | --version\n"
    "Show how much data of each age the drives hold, in 13 age buckets.\n"
    "\n"
    "Each DIRECTORY named is a drive, C the first, D the next (at most 24); all\n"
    "are surveyed in turn and no key is read. With none, the drive letters are\n"
    "typed at the prompt, and ESC ends the run.\n"
    "\n"
    "  --json     no live screen: the report as one JSON object on standard\n"
    "             output at the end (see ostrel(1) for its fields)\n"
    "  --drives   print the drive table, one \"C: /\" line per drive, and exit\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Environment:\n"
    "  OSTREL_DRIVES=C=/home/me:D=/srv/data  the drive table when no DIRECTORY\n"
    "                                        is named\n"
    "  OSTREL_THREADS=N  threads that read directories ahead, 1 to 64\n"
    "\n"
    "Exit status: 0 when every directory was read; 2 when some could not be\n"
    "(each is named on standard error) or memory ran out; 1 on a refusal or a\n"
    "failed write.\n";

// ---- Output: gathered, then written in pieces as it is

static host_stream out_stream = host_output;
static char out_buffer[4096];
static size_t out_count;

static void out_flush(void)
{
    if (out_count)
        host_write(out_stream, out_buffer, out_count);
    out_count = 0;
}

static void out_to(host_stream stream)
{
    out_flush();
    out_stream = stream;
}

static void out_byte(char c)
{
    if (out_count == sizeof out_buffer)
        out_flush();
    out_buffer[out_count++] = c;
}

static void out_text(const char *text)
{
    while (*text)
        out_byte(*text++);
}

// A decimal number, at least `digits` wide with leading zeros.
static void out_number(uint64_t value, int digits = 1)
{
    char text[24];
    int at = (int)sizeof text;
    do {
        text[--at] = (char)('0' + value % 10);
        value /= 10;
        digits--;
    } while (value || digits > 0);
    for (; at < (int)sizeof text; at++)
        out_byte(text[at]);
}

static bool same_text(const char *a, const char *b)
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

// ---- JSON

// The bytes of a UTF-8 sequence that starts at `text` and is valid (no
// overlong form, no surrogate, nothing past U+10FFFF); 0 when none does.
static int utf8_length(const unsigned char *text)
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

static void out_hex_byte(unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out_byte(digits[byte >> 4]);
    out_byte(digits[byte & 15]);
}

static void out_hex_escape(unsigned char byte)
{
    out_text("\\u00");
    out_hex_byte(byte);
}

// A Linux name is any bytes: valid UTF-8 goes out as it is, and each byte
// that is not part of it as the character of the same number (\u0080 to
// \u00ff), as Latin-1 reads it, so the document is always valid JSON.
// False when such a byte was met: the string then reads back as other bytes.
static bool out_json_string(const char *text)
{
    bool exact = true;
    out_byte('"');
    const unsigned char *at = (const unsigned char *)text;
    while (*at) {
        unsigned char c = *at;
        if (c == '"' || c == '\\') {
            out_byte('\\');
            out_byte((char)c);
        } else if (c == '\n') {
            out_text("\\n");
        } else if (c == '\t') {
            out_text("\\t");
        } else if (c < 32 || c == 127) {
            out_hex_escape(c);
        } else if (c < 128) {
            out_byte((char)c);
        } else if (int length = utf8_length(at)) {
            for (int i = 0; i < length; i++)
                out_byte((char)at[i]);
            at += length;
            continue;
        } else {
            out_hex_escape(c);
            exact = false;
        }
        at++;
    }
    out_byte('"');
    return exact;
}

// The field `name` holding a path. A path that is not UTF-8 reads back as
// the text of other bytes, the same text as some other path may have, so
// its exact bytes follow as lowercase hex in the field `name`_bytes.
static void out_json_path(const char *name, const char *path)
{
    out_byte('"');
    out_text(name);
    out_text("\": ");
    if (out_json_string(path))
        return;
    out_text(", \"");
    out_text(name);
    out_text("_bytes\": \"");
    for (const unsigned char *at = (const unsigned char *)path; *at; at++)
        out_hex_byte(*at);
    out_byte('"');
}

static const char *skip_blanks(const char *text)
{
    while (*text == ' ')
        text++;
    return text;
}

static void write_json(int64_t started, int status)
{
    out_to(host_output);
    char time_text[host_time_text_size];
    host_time_text(started, time_text);
    out_text("{\n  \"version\": \"1.0\",\n  \"time\": ");
    out_json_string(time_text);
    out_text(",\n  \"buckets\": [\n");
    for (int16_t i = 0; i < bucket_count; i++) {
        const age_bucket &row = bucket_table[i];
        out_text("    {\"range\": ");
        out_json_string(skip_blanks(bucket_labels[i]));
        out_text(", \"ending\": ");
        if (i < dated_bucket_count) {
            out_byte('"');
            out_number((uint64_t)(row.year + 1900), 4);
            out_byte('-');
            out_number((uint64_t)row.month, 2);
            out_byte('-');
            out_number((uint64_t)row.day, 2);
            out_byte('"');
        } else {
            out_text("null");
        }
        out_text(", \"bytes\": ");
        out_number(row.bytes);
        out_text(i + 1 < bucket_count ? "},\n" : "}\n");
    }
    out_text("  ],\n  \"total_bytes\": ");
    out_number(bucket_grand_total());
    out_text(",\n  \"volumes\": [");
    for (size_t i = 0; i < host_volume_count(); i++) {
        uint16_t drive = host_volume(i);
        const char *directory = host_drive_directory(drive);
        char letter[2] = {(char)(64 + drive), '\0'};
        out_text(i ? ",\n    {\"drive\": " : "\n    {\"drive\": ");
        out_json_string(letter);
        out_text(", ");
        out_json_path("directory", directory ? directory : "");
        out_byte('}');
    }
    out_text(host_volume_count() ? "\n  ],\n" : "],\n");
    out_text("  \"complete\": ");
    out_text(status == survey_complete ? "true" : "false");
    out_text(",\n  \"unread\": [");
    size_t unread = host_unread_count();
    size_t listed = unread < (size_t)host_unread_kept ? unread : (size_t)host_unread_kept;
    for (size_t i = 0; i < listed; i++) {
        const char *path, *reason;
        host_unread(i, &path, &reason);
        out_text(i ? ",\n    {" : "\n    {");
        out_json_path("path", path);
        out_text(", \"error\": ");
        out_json_string(reason);
        out_byte('}');
    }
    out_text(listed ? "\n  ],\n" : "],\n");
    out_text("  \"unread_count\": ");
    out_number(unread);
    out_text("\n}\n");
    out_flush();
}

// ---- After the run: what was left out, as du names it, and each drive
// whose walk memory cut short (its pause may have been read by nobody)

enum { unread_lines_most = 10 };

static void write_left_out(void)
{
    size_t unread = host_unread_count();
    for (size_t i = 0; i < unread && i < unread_lines_most; i++) {
        const char *path, *reason;
        host_unread(i, &path, &reason);
        host_say(host_errors, "ostrel: cannot read '", path, "': ", reason, (const char *)0);
    }
    if (unread > unread_lines_most) {
        char more[24];
        snprintf(more, sizeof more, "%zu", unread - unread_lines_most);
        host_say(host_errors, "ostrel: and ", more,
                 unread - unread_lines_most == 1 ? " more directory could not be read"
                                                 : " more directories could not be read",
                 (const char *)0);
    }
    for (size_t i = 0; i < host_short_of_memory_count(); i++)
        host_say(host_errors, "ostrel: '", host_drive_directory(host_short_of_memory(i)),
                 "' could not be surveyed completely for lack of memory", (const char *)0);
}

static void write_drive_table(void)
{
    for (uint16_t drive = 1; drive <= 26; drive++) {
        const char *directory = host_drive_directory(drive);
        char letter[2] = {(char)(64 + drive), '\0'};
        if (directory)
            host_say(host_output, letter, ": ", directory, (const char *)0);
    }
}

int main(int argc, char **argv)
{
    bool json = false, drives = false, options_ended = false;
    // The directories named, gathered at the front of argv.
    int named = 0;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (options_ended || argument[0] != '-' || argument[1] == '\0') {
            argv[named++] = argv[i];
        } else if (same_text(argument, "--")) {
            options_ended = true;
        } else if (same_text(argument, "--help")) {
            out_text(usage);
            out_flush();
            return 0;
        } else if (same_text(argument, "--version")) {
            out_text("ostrel 1.0\n");
            out_flush();
            return 0;
        } else if (same_text(argument, "--json")) {
            json = true;
        } else if (same_text(argument, "--drives")) {
            drives = true;
        } else {
            return host_refuse("ostrel", "unrecognized option '", argument, "'", (const char *)0);
        }
    }
    if (json && drives)
        return host_refuse("ostrel", "--json and --drives do not go together", (const char *)0);
    if (named > host_drives_most) {
        char count[24];
        snprintf(count, sizeof count, "%d", named);
        return host_refuse("ostrel", count, " directories named; at most 24 can be drives", (const char *)0);
    }
    host_check_settings();
    if (named) {
        const char *reason = "";
        int missing = host_drives_from_directories(argv, named, &reason);
        if (missing >= 0)
            return host_refuse("ostrel", "cannot survey '", argv[missing], "': ", reason, (const char *)0);
    }
    if (drives) {
        write_drive_table();
        return 0;
    }
    // C, D, ... for the directories named, each typed as the prompt asks.
    static char keys[host_drives_most + 1];
    for (int i = 0; i < named; i++)
        keys[i] = (char)('C' + i);
    if (named)
        host_script_keys(keys);
    if (json)
        host_report_unshown();
    int64_t started = current_time();
    int status = run_program(run_survey);
    host_end_report();
    write_left_out();
    if (json)
        write_json(started, status);
    return status;
}
