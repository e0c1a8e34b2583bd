// command_line.cpp: wendok on Linux: its options and operand, then the report or the same schedule as JSON.
#include "rotation/rotation_block.h"
#include "rotation/rotation_schedule.h"

#include "dosapi/dosapi.h"
#include "dosapi/host.h"
#include "dosapi/host_shared/command_line_text.h"

#include <getopt.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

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
    "  --json         write the base name, the set in use and the next 14 as one\n"
    "                 JSON object instead of the report; a failure is then said\n"
    "                 on standard error alone\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "The report's lines end in CR LF, as on DOS. Exit status: 0 after the report,\n"
    "1 when the database cannot be read or holds no valid rotation, or when the\n"
    "command line is refused.\n";

static int answer(const char *text)
{
    out_text(text);
    out_flush();
    return 0;
}

// The base name comes from a DOS program, in whatever code page it used, so
// its bytes are not taken to be UTF-8: printable ASCII stays as it is (with
// \" and \\), and every other byte is \u00XX of its value, so that a reader
// gets the exact bytes back by taking each character as one byte.
static void json_bytes(const char *bytes)
{
    for (; *bytes; bytes++) {
        uint8_t c = (uint8_t)*bytes;
        if (c == '"' || c == '\\') {
            out_byte('\\');
            out_byte((char)c);
        } else if (c >= ' ' && c <= '~') {
            out_byte((char)c);
        } else {
            out_hex_escape(c);
        }
    }
}

// "BASE_L": a set's name as the report writes it.
static void json_set_name(const char *base_name, char letter)
{
    out_byte('"');
    json_bytes(base_name);
    out_byte('_');
    out_byte(letter);
    out_byte('"');
}

// With --json, standard output holds the document or nothing: a failure
// is one line on standard error, the report's message as Linux programs
// word theirs ("wendok: unable to open ...", no "!").
static int json_failure(const char *message)
{
    size_t length = strlen(message);
    char *line = strndup(message, length && message[length - 1] == '!' ? length - 1 : length);
    if (line && line[0] >= 'A' && line[0] <= 'Z' && (line[1] < 'A' || line[1] > 'Z'))
        line[0] = (char)(line[0] + 32);
    host_complain(line ? line : message, (const char *)0);
    free(line);
    return 1;
}

static int report_as_json(int16_t handle)
{
    rotation_block block;
    char letters[sets_in_report];
    if (const char *failure = rotation_block_failure(handle, &block))
        return json_failure(failure);
    if (!letters_of_rotation(block.set_count, block.first_set_letter, block.rotation_counter, letters))
        return json_failure(no_valid_rotation);
    out_text("{\n  \"base_name\": \"");
    json_bytes(block.set_base_name);
    out_text("\",\n  \"current\": ");
    json_set_name(block.set_base_name, letters[0]);
    out_text(",\n  \"next\": [\n");
    for (int ahead = 1; ahead <= sets_shown_ahead; ahead++) {
        out_text("    ");
        json_set_name(block.set_base_name, letters[ahead]);
        out_text(ahead < sets_shown_ahead ? ",\n" : "\n");
    }
    out_text("  ]\n}\n");
    out_flush();
    return 0;
}

// What the open message names in place of "ORVK.TDX in the current
// directory": the database in the directory named, or the file named.
static char *open_failure(const char *operand)
{
    struct stat status;
    bool directory = stat(operand, &status) == 0 && S_ISDIR(status.st_mode);
    char *message = 0;
    int made = directory ? asprintf(&message, "Unable to open %s in %s!", rotation_database, operand)
                         : asprintf(&message, "Unable to open %s!", operand);
    return made < 0 ? 0 : message;
}

// The report, or with `json` the document, from the database `operand`
// names (0: ORVK.TDX in the working directory, as on DOS).
static int report(const char *operand, bool json)
{
    int16_t handle = operand ? host_open_file_or_in_directory(operand, rotation_database)
                             : open_for_reading(rotation_database);
    char *failure = handle == -1 && operand ? open_failure(operand) : 0;
    int status;
    if (json) {
        status = failure ? json_failure(failure) : report_as_json(handle);
    } else if (failure) {
        write_banner();
        write_failure(failure);
        status = 1;
    } else {
        status = operand ? (write_banner(), report_rotation(handle)) : run_report();
    }
    free(failure);
    return status;
}

static const struct option long_options[] = {
    {"json", no_argument, 0, 'j'},
    {"help", no_argument, 0, 'h'},
    {"version", no_argument, 0, 'V'},
    {0, 0, 0, 0},
};

// The arguments are taken in order ("-" first in the option letters), and
// each of --help, --version, an unknown option and a second operand ends
// the run where it is met; "--" ends the options. A unique abbreviation of
// a long option is taken, as getopt_long takes them.
int main(int argc, char **argv)
{
    host_name_program("wendok");
    bool json_wanted = false;
    const char *operand = 0;
    opterr = 0;
    for (;;) {
        int at = optind;
        int option = getopt_long(argc, argv, "-hV", long_options, 0);
        if (option == -1)
            break;
        const char *argument = at < argc ? argv[at] : "";
        if (option == 'j') {
            json_wanted = true;
        } else if (option == 'h') {
            return answer(usage);
        } else if (option == 'V') {
            return answer("wendok 1.0\n");
        } else if (option != 1) {
            return refuse_option(long_options, option, argument);
        } else if (operand) {
            return host_refuse("extra operand '", optarg, "'", (const char *)0);
        } else {
            operand = optarg;
        }
    }
    for (; optind < argc; optind++) {
        if (operand)
            return host_refuse("extra operand '", argv[optind], "'", (const char *)0);
        operand = argv[optind];
    }
    return report(operand, json_wanted);
}
