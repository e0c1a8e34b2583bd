// command_line.cpp: wendok on Linux: its options and operand, then the report or the same schedule as JSON.
#include "rotation/rotation_block.h"
#include "rotation/rotation_schedule.h"

#include "dosapi/dosapi.h"
#include "dosapi/host.h"

#include <stddef.h>
#include <stdint.h>

static const char usage[] =
    "Usage: wendok [--json] [DATABASE-OR-DIRECTORY]\n"
    "  or:  wendok --help | --version\n"
    "Show which Sorbane tape set is in use and the next 14 to be rotated in, from\n"
    "the rotation database ORVK.TDX.\n"
    "\n"
    "With no operand, ORVK.TDX is read from the working directory, or else the one\n"
    "entry whose name matches it ignoring case (such as orvk.tdx); a directory\n"
    "named is searched for it the same way, and a file named is read as the\n"
    "database itself.\n"
    "\n"
    "  --json     write the base name, the set in use and the next 14 as one JSON\n"
    "             object instead of the report\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n"
    "\n"
    "The report's lines end in CR LF, as on DOS. Exit status: 0 after the report,\n"
    "1 when the database cannot be read or holds no valid rotation, or when the\n"
    "command line is refused.\n";

static bool same_text(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

static void write_plain(host_stream stream, const char *text)
{
    size_t length = 0;
    while (text[length])
        length++;
    host_write(stream, text, length);
}

static int answer(const char *text)
{
    write_plain(host_output, text);
    return 0;
}

// On standard error, as ostrel does: what is wrong with `argument`, then where help is.
static int refuse(const char *what, const char *argument)
{
    return host_refuse("wendok", what, " '", argument, "'", (const char *)0);
}

// The JSON document is gathered here and written in as few writes as it
// needs: a base name of 50 bytes, each escaped to 6, keeps the whole of it
// well within one.
static char json[8192];
static size_t json_length;

static void json_flush(void)
{
    json[json_length] = '\0';
    write_plain(host_output, json);
    json_length = 0;
}

static void json_byte(char c)
{
    if (json_length == sizeof json - 1)
        json_flush();
    json[json_length++] = c;
}

static void json_text(const char *text)
{
    while (*text)
        json_byte(*text++);
}

// The base name comes from a DOS program, in whatever code page it used, so
// its bytes are not taken to be UTF-8: printable ASCII stays as it is (with
// \" and \\), and every other byte is \u00XX of its value, so that a reader
// gets the exact bytes back by taking each character as one byte.
static void json_bytes(const char *bytes)
{
    static const char hex[] = "0123456789abcdef";
    for (; *bytes; bytes++) {
        uint8_t c = (uint8_t)*bytes;
        if (c == '"' || c == '\\') {
            json_byte('\\');
            json_byte((char)c);
        } else if (c >= ' ' && c <= '~') {
            json_byte((char)c);
        } else {
            json_text("\\u00");
            json_byte(hex[c >> 4]);
            json_byte(hex[c & 15]);
        }
    }
}

// "BASE_L": a set's name as the report writes it.
static void json_set_name(const char *base_name, char letter)
{
    json_byte('"');
    json_bytes(base_name);
    json_byte('_');
    json_byte(letter);
    json_byte('"');
}

static int report_as_json(int16_t handle)
{
    rotation_block block;
    char letters[sets_in_report];
    if (!read_rotation_block(handle, &block) ||
        !letters_of_rotation(block.set_count, block.first_set_letter, block.rotation_counter, letters))
        return 1;
    json_text("{\n  \"base_name\": \"");
    json_bytes(block.set_base_name);
    json_text("\",\n  \"current\": ");
    json_set_name(block.set_base_name, letters[0]);
    json_text(",\n  \"next\": [\n");
    for (int ahead = 1; ahead <= sets_shown_ahead; ahead++) {
        json_text("    ");
        json_set_name(block.set_base_name, letters[ahead]);
        json_text(ahead < sets_shown_ahead ? ",\n" : "\n");
    }
    json_text("  ]\n}\n");
    json_flush();
    return 0;
}

// No operand: ORVK.TDX in the working directory, as on DOS.
static int16_t open_database(const char *operand)
{
    if (!operand)
        return open_for_reading(rotation_database);
    return host_open_file_or_in_directory(operand, rotation_database);
}

// The arguments are taken in order, and each of --help, --version, an
// unknown option and a second operand ends the run where it is met; "--"
// ends the options.
int main(int argc, char **argv)
{
    bool json_wanted = false, options_ended = false;
    const char *operand = 0;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (!options_ended && argument[0] == '-' && argument[1] != '\0') {
            if (same_text(argument, "--"))
                options_ended = true;
            else if (same_text(argument, "--json"))
                json_wanted = true;
            else if (same_text(argument, "--help"))
                return answer(usage);
            else if (same_text(argument, "--version"))
                return answer("wendok 1.0\n");
            else
                return refuse("unrecognized option", argument);
        } else if (operand) {
            return refuse("extra operand", argument);
        } else {
            operand = argument;
        }
    }
    if (json_wanted)
        return report_as_json(open_database(operand));
    if (!operand)
        return run_report();
    write_banner();
    return report_rotation(open_database(operand));
}
