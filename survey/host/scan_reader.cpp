// scan_reader.cpp: read_scan, a saved scan read back strictly: the header and each row exactly as --save writes them, their JSON strings decoded to exact bytes, and the rows' order checked as a walk ends directories.
#include "survey/host/scan_reader.h"

#include "survey/host/scan_fields.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- The header

static int month_days(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when 400 divides them: 2000 has a 29 February, 1900 has none.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `month` must be 1 to 12, as it indexes the table; take_date has checked it before it calls.
    return month == 2 && leap ? 29 : days[month - 1];
}

// `digits` decimal digits, from `least` to `most`.
static bool take_digits(scan_reading &reading, int digits, int least, int most, int *value)
{
    // The length is checked first, so the loop never reads past the end of the line.
    if (reading.end - reading.at < digits)
        return false;
    int number = 0;
    for (int i = 0; i < digits; i++) {
        if (reading.at[i] < '0' || reading.at[i] > '9')
            return false;
        number = number * 10 + (reading.at[i] - '0');
    }
    if (number < least || number > most)
        return false;
    // The position moves only once the digits and their range have passed, so a failed call leaves
    // both the line and `*value` as they were.
    reading.at += digits;
    *value = number;
    return true;
}

// "YYYY-MM-DD", a day that is.
static bool take_date(scan_reading &reading, int *year, int *month, int *day)
{
    // The order of the && chain matters: the year and month must be stored before month_days uses
    // them to bound the day. 2023-02-29 fails here, 2024-02-29 passes. The least year, 1900, keeps
    // the years that take_endings counts from 1900 from going negative.
    return take_digits(reading, 4, 1900, 9999, year) && take(reading, "-") && take_digits(reading, 2, 1, 12, month) &&
           take(reading, "-") && take_digits(reading, 2, 1, month_days(*year, *month), day);
}

// Days since 1970-01-01 of a day of the Gregorian calendar.
static int64_t days_since_1970(int year, int month, int day)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    int64_t y = month <= 2 ? year - 1 : year;
    int64_t era = y / 400;
    int64_t of_era = y - era * 400;
    // Days since 1 March: 1 March gives (0 + 2) / 5 + 0 = 0, and 1 January, month 10 of such a
    // year, gives (1530 + 2) / 5 = 306.
    int64_t of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t of_400 = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    // 400 years hold 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01.
    // That date itself has y 1969, era 4, of_era 369 and of_year 306, so of_400 is 134685 + 92 - 3
    // + 306 = 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + of_400 - 719468;
}

// "1990-12-10T12:00:00-05:00", as host_time_text writes the start: into
// seconds since 1970 UTC.
static bool take_time(scan_reading &reading, int64_t *seconds)
{
    int year, month, day, hour, minute, second, offset_hours, offset_minutes;
    // A second of 60 is let through, as a leap second is written; the sum below counts it as the
    // first second of the next minute.
    if (!take(reading, "\"") || !take_date(reading, &year, &month, &day) || !take(reading, "T") ||
        !take_digits(reading, 2, 0, 23, &hour) || !take(reading, ":") || !take_digits(reading, 2, 0, 59, &minute) ||
        !take(reading, ":") || !take_digits(reading, 2, 0, 60, &second))
        return false;
    // With neither sign this is 0, which the next test refuses. The offset is subtracted to reach
    // UTC, so 12:00:00-05:00 gains 18000 seconds and becomes 17:00:00; for 1990-12-10 that is 7648
    // * 86400 + 43200 + 18000 = 660848400.
    int sign = take(reading, "+") ? 1 : take(reading, "-") ? -1 : 0;
    if (!sign || !take_digits(reading, 2, 0, 23, &offset_hours) || !take(reading, ":") ||
        !take_digits(reading, 2, 0, 59, &offset_minutes) || !take(reading, "\""))
        return false;
    *seconds = days_since_1970(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
               sign * (offset_hours * 3600 + offset_minutes * 60);
    return true;
}

// Matches one of `count` quoted words and gives its index, which take_header turns into the clock
// or the size setting; the order of the word tables therefore carries meaning.
static bool take_word(scan_reading &reading, const char *const *words, int count, int *which)
{
    for (int i = 0; i < count; i++) {
        const char *mark = reading.at;
        if (take(reading, "\"") && take(reading, words[i]) && take(reading, "\"")) {
            *which = i;
            return true;
        }
        // A word that fails has already consumed its opening quote, so the position goes back
        // before the next is tried. Reading "atime" first fails on mtime after the quote, and
        // atime then needs that quote again.
        reading.at = mark;
    }
    return false;
}

// Each dated row's Ending date, each before the one above it.
static bool take_endings(scan_reading &reading, scan_header *header)
{
    if (!take(reading, ", \"endings\": ["))
        return refuse(reading, "the header's \"endings\" are missing");
    for (int i = 0; i < dated_bucket_count; i++) {
        int year, month, day;
        if ((i && !take(reading, ", ")) || !take(reading, "\"") || !take_date(reading, &year, &month, &day) ||
            !take(reading, "\""))
            return refuse(reading, "the header's \"endings\" are not 12 dates");
        // The year is kept from 1900, so 1990 is stored as 90; the greatest, 9999, becomes 8099
        // and still fits 16 bits.
        header->endings[i] = age_bucket{0, (int16_t)(year - 1900), (int16_t)month, (int16_t)day};
        // The first date has none above it, so it refers to itself here, and the `i &&` below
        // skips the comparison. Equal dates are refused as well as rising ones.
        const age_bucket &above = header->endings[i ? i - 1 : 0];
        if (i && days_since_1970(year, month, day) >= days_since_1970(above.year + 1900, above.month, above.day))
            return refuse(reading, "the header's \"endings\" are not each before the one above it");
    }
    return take(reading, "]") || refuse(reading, "the header's \"endings\" are not 12 dates");
}

// Each drive's letter and directory, in the order of their letters.
static bool take_drives(scan_reading &reading, scan_header *header)
{
    if (!take(reading, ", \"drives\": ["))
        return refuse(reading, "the header's \"drives\" are missing");
    // The body runs before any test for a further drive, so an empty list is refused.
    do {
        uint16_t drive;
        if (!take(reading, "{") || !take_drive(reading, &drive))
            return refuse(reading, "a drive of the header has no letter");
        // The count is tested before anything is stored, which keeps both arrays within bounds.
        // Comparing with the last letter alone is enough to rule out duplicates, since the letters
        // must rise strictly.
        if (header->drive_count == host_drives_most ||
            (header->drive_count && header->drives[header->drive_count - 1] >= drive))
            return refuse(reading, "the header's drives are not each once, in the order of their letters");
        if (!take(reading, ", ") || !take_path(reading, "\"directory\": ", ", \"directory_bytes\": ") ||
            !take(reading, "}") || reading.text.bytes[0] != '/')
            return refuse(reading, "a drive of the header has no directory");
        // The next path read reuses reading.text, so the header needs its own copy, released by
        // free_scan_header.
        char *directory = strdup(reading.text.bytes);
        if (!directory)
            return memory_ran_out(reading);
        header->drives[header->drive_count] = drive;
        // The count rises only after both slots are filled, so free_scan_header finds a valid
        // pointer in each slot it visits even when a later drive is refused.
        header->directories[header->drive_count++] = directory;
    } while (take(reading, ", "));
    return take(reading, "]") || refuse(reading, "the header's \"drives\" do not end");
}

static bool take_header(scan_reading &reading, scan_header *header)
{
    uint64_t version;
    if (!take(reading, "{\"scan\": ") || !take_number(reading, &version))
        return refuse(reading, "not a scan of ostrel --save: no header");
    // The version is judged before the remaining fields, so a scan of another layout is refused
    // for its version and not for a field that looks wrong.
    if (version != scan_version) {
        // Static because say_refusal prints the reason after this function has returned.
        static char reason[96];
        snprintf(reason, sizeof reason, "a scan of version %llu; this ostrel reads version %d",
                 (unsigned long long)version, scan_version);
        return refuse(reading, reason);
    }
    header->version = scan_version;
    int clock, size;
    if (!take(reading, ", \"time\": ") || !take_time(reading, &header->time))
        return refuse(reading, "the header's \"time\" is no time");
    if (!take(reading, ", \"clock\": ") || !take_word(reading, scan_clock_words, host_changed + 1, &clock))
        return refuse(reading, "the header's \"clock\" is none of mtime, atime or ctime");
    if (!take(reading, ", \"size\": ") || !take_word(reading, scan_size_words, 2, &size))
        return refuse(reading, "the header's \"size\" is neither apparent nor allocated");
    // The index of the word is the value of the enum, which holds as long as scan_clock_words
    // follows the order of host_file_clock.
    header->clock = (host_file_clock)clock;
    header->allocated = size == 1;
    // Both calls have already recorded why they failed, so no reason is added here.
    if (!take_endings(reading, header) || !take_drives(reading, header))
        return false;
    return (take(reading, "}") && reading.at == reading.end) || refuse(reading, "the header does not end there");
}

// ---- The rows

// The directories whose rows wait for their parent's: at each depth, the
// path of that parent, and whether one waits.
struct waiting_parent {
    bytes_buffer path;
    // While this is false, `path` may still hold an earlier parent's bytes; its memory is kept for
    // the next one.
    bool waiting;
};

// What in_order remembers from row to row. levels[d] belongs to rows of depth d and holds the path
// of the parent they share; no level deeper than the last row's is waiting.
struct row_order {
    uint16_t walk_drive;  // the drive whose walk is under way, 0 between walks
    // Compared only while walk_drive is not 0.
    size_t last_depth;
    waiting_parent *levels;
    size_t level_count;
};

// Fills all of `directory` but `name_at`, which in_order sets, and `line`, which read_lines sets.
// The drive's directory is handed back for in_order to check the path against.
static bool take_row(scan_reading &reading, const scan_header *header, scanned_directory &directory,
                     const char **directory_of_drive)
{
    if (!take(reading, "{") || !take_drive(reading, &directory.drive))
        return refuse(reading, "not a row of a scan: no \"drive\"");
    *directory_of_drive = 0;
    for (size_t i = 0; i < header->drive_count; i++)
        if (header->drives[i] == directory.drive)
            *directory_of_drive = header->directories[i];
    if (!*directory_of_drive)
        return refuse(reading, "a row of a drive the header does not name");
    // Running out of memory is no fault of the row, so it is not reported as one.
    if (!take(reading, ", ") || !take_path(reading, "\"path\": ", ", \"path_bytes\": "))
        return reading.short_of_memory ? false : refuse(reading, "not a row of a scan: no \"path\"");
    uint64_t depth;
    // The upper bound keeps the depth + 1 and depth + 2 of in_order from wrapping around.
    if (!take(reading, ", \"depth\": ") || !take_number(reading, &depth) || depth > SIZE_MAX / 2)
        return refuse(reading, "not a row of a scan: no \"depth\"");
    directory.depth = (size_t)depth;
    if (!take(reading, ", \"bytes\": ") || !take_numbers(reading, directory.table.bytes))
        return refuse(reading, "not a row of a scan: its \"bytes\" are not 13 numbers");
    if (!take(reading, ", \"files\": ") || !take_numbers(reading, directory.table.files))
        return refuse(reading, "not a row of a scan: its \"files\" are not 13 numbers");
    if (!take(reading, ", \"complete\": "))
        return refuse(reading, "not a row of a scan: no \"complete\"");
    // A failed take leaves the line where it was, so "false" can be tried at the same place.
    directory.complete = take(reading, "true");
    if (!directory.complete && !take(reading, "false"))
        return refuse(reading, "not a row of a scan: \"complete\" is neither true nor false");
    if (!take(reading, "}") || reading.at != reading.end)
        return refuse(reading, "not a row of a scan: it does not end there");
    // The path is borrowed from reading.text and is overwritten by the next row, so a `row`
    // callback that wants to keep it must copy it.
    directory.path = reading.text.bytes;
    return true;
}

// Where the last name of a path below a drive's directory starts, and the
// length of its parent's path ("/" alone for a name in "/"); false for a
// path with no name at its end.
static bool split_path(const char *path, size_t *name_at, size_t *parent_length)
{
    // For "/srv/a" the name starts at 5 and the parent's length is 4; for "/a" they are 1 and 1.
    // "/srv//a" is refused for its empty name.
    const char *slash = strrchr(path, '/');
    // Only "/" ends in a slash, and a name in it follows that one.
    if (!slash || !slash[1] || (slash > path && slash[-1] == '/'))
        return false;
    *name_at = (size_t)(slash - path) + 1;
    *parent_length = slash == path ? 1 : (size_t)(slash - path);
    return true;
}

// Whether `path` is the drive's directory and `depth` names below it, one
// "/" before each (none more after a directory of "/"), which bounds the
// depth by the line's length.
static bool names_below(const char *path, const char *directory_of_drive, size_t depth)
{
    size_t length = strlen(directory_of_drive);
    if (strncmp(path, directory_of_drive, length) != 0)
        return false;
    const char *below = path + length;
    if (depth == 0)
        return *below == '\0';
    // The "/" of the root was consumed as part of the prefix, so one step back counts it again:
    // "/a/b" below "/" is then seen as "/a/b", with two slashes for depth 2.
    if (strcmp(directory_of_drive, "/") == 0)
        below--;
    size_t slashes = 0;
    for (const char *at = below; *at; at++)
        slashes += *at == '/';
    // The leading slash is what tells a child from a longer name: below "/srv", the path "/srv/a"
    // leaves "/a" and passes at depth 1, while "/srvx/a" leaves "x/a" and fails.
    return *below == '/' && slashes == depth;
}

// A row in the order a walk ends directories: no shallower than one level
// above the row before; one level above, the parent of the rows waiting;
// beside rows waiting, in their parent; of depth 0, its drive's directory,
// which ends the drive's walk.
static bool in_order(scan_reading &reading, row_order &order, scanned_directory &directory,
                     const char *directory_of_drive)
{
    // This comes before the levels are grown, because it ties the depth to slashes really present
    // in the path; a short line with a huge depth cannot ask for a huge array.
    if (!names_below(directory.path, directory_of_drive, directory.depth))
        return refuse(reading, directory.depth
                                   ? "its path is not as many names below its drive's directory as its depth"
                                   : "a row of depth 0 that is not its drive's directory");
    if (order.walk_drive && directory.drive != order.walk_drive)
        return refuse(reading, "out of order: a row of another drive before the walk's last row");
    bool walking = order.walk_drive != 0;
    // After a row of depth 4, depth 3 or deeper may follow, but depth 2 may not, as the directory
    // at depth 3 has not ended yet. Adding to the depth avoids an unsigned subtraction below 0.
    if (walking && directory.depth + 1 < order.last_depth)
        return refuse(reading, "out of order: more than one level above the row before");
    if (directory.depth + 1 >= order.level_count) {
        size_t count = directory.depth + 2;
        // The result goes to its own pointer, so that on failure order.levels is still valid for
        // read_lines to free.
        waiting_parent *grown = (waiting_parent *)realloc(order.levels, count * sizeof *grown);
        if (!grown)
            return memory_ran_out(reading);
        // Zeroed levels start with an empty path buffer and nothing waiting.
        memset(grown + order.level_count, 0, (count - order.level_count) * sizeof *grown);
        order.levels = grown;
        order.level_count = count;
    }
    // Taken after the growth above, since realloc may move the array.
    waiting_parent &children = order.levels[directory.depth + 1];
    // Take the rows "/srv/a/x", "/srv/a" and "/srv" at depths 2, 1 and 0. The first leaves
    // "/srv/a" waiting at level 2; the second matches and clears it, and leaves "/srv" at level 1;
    // the third matches that and ends the walk.
    if (walking && directory.depth + 1 == order.last_depth) {
        if (!children.waiting || strcmp(children.path.bytes, directory.path) != 0)
            return refuse(reading, "out of order: not the directory of the rows before it");
        // Cleared so that later rows at the deeper level may belong to another parent.
        children.waiting = false;
    }
    if (directory.depth == 0) {
        directory.name_at = 0;
        order.walk_drive = 0;
        order.last_depth = 0;
        return true;
    }
    size_t parent_length;
    if (!split_path(directory.path, &directory.name_at, &parent_length))
        return refuse(reading, "not a row of a scan: its path ends in no name");
    waiting_parent &siblings = order.levels[directory.depth];
    if (siblings.waiting) {
        // The parent's path is a prefix of this row's, with no NUL after it, so lengths and bytes
        // are compared rather than strings.
        if (siblings.path.length != parent_length || memcmp(siblings.path.bytes, directory.path, parent_length) != 0)
            return refuse(reading, "out of order: not in the directory of the rows beside it");
    } else {
        if (!set_bytes(siblings.path, directory.path, parent_length))
            return memory_ran_out(reading);
        siblings.waiting = true;
    }
    order.walk_drive = directory.drive;
    order.last_depth = directory.depth;
    return true;
}

// ---- The whole file

static void say_refusal(const scan_reading &reading)
{
    // Room for the 20 digits of the largest 64-bit number and its NUL.
    char line[24];
    snprintf(line, sizeof line, "%zu", reading.line);
    host_complain("'", reading.file, "' line ", line, ": ", reading.refusal, (const char *)0);
}

// Hands each sound row to `row` and returns false at the first line that fails. A failed read is
// left in reading.read_error with true returned, so the caller must test both.
static bool read_lines(FILE *file, scan_reading &reading, scan_header *header,
                       bool (*row)(void *context, const scanned_directory &directory), void *context, bool *stopped)
{
    char *line = 0;
    size_t capacity = 0;
    ssize_t length;
    row_order order = {0, 0, 0, 0};
    scanned_directory directory = {};
    bool sound = true;
    const char *directory_of_drive = 0;
    while (sound && (length = getline(&line, &capacity, file)) >= 0) {
        reading.line++;
        // The writer ends each line with a line feed, so a last line without one was not written
        // whole, even if its JSON looks finished.
        if (length == 0 || line[length - 1] != '\n') {
            sound = refuse(reading, "cut short: its last line has no line end");
            break;
        }
        reading.at = line;
        reading.end = line + length - 1;
        // Checked before any parsing, because the paths are later handled as NUL-terminated
        // strings.
        if (memchr(line, '\0', (size_t)length)) {
            sound = refuse(reading, "a NUL byte, which no scan holds");
        } else if (reading.line == 1) {
            sound = take_header(reading, header);
        } else {
            // in_order uses the path, depth and drive that take_row fills in, so it runs only when
            // that succeeded.
            sound = take_row(reading, header, directory, &directory_of_drive) &&
                    in_order(reading, order, directory, directory_of_drive);
            directory.line = reading.line;
            // `*stopped` keeps a halt by the caller apart from a refusal, so that read_scan prints
            // nothing for it.
            if (sound && !row(context, directory)) {
                *stopped = true;
                sound = false;
            }
        }
    }
    // errno is saved at once, before the calls to free below. The checks after it apply only to a
    // file read to its end without a refusal.
    if (sound && ferror(file))
        reading.read_error = errno;
    else if (sound && reading.line == 0)
        sound = refuse(reading, "an empty file, not a scan");
    else if (sound && order.walk_drive)
        sound = refuse(reading, "cut short: the last rows are not followed by their drive's directory");
    if (reading.line == 0)
        reading.line = 1;
    free(line);
    // Each level's buffer is freed whether or not it waits, as the buffers are kept for reuse; a
    // level never used holds a null pointer, which free accepts.
    for (size_t i = 0; i < order.level_count; i++)
        free(order.levels[i].path.bytes);
    free(order.levels);
    return sound;
}

// The header is cleared before the file is opened, so the caller may call free_scan_header even
// when opening fails. At most one message is printed: a read error goes before lack of memory, and
// that before a refusal.
bool read_scan(const char *path, scan_header *header, bool (*row)(void *context, const scanned_directory &directory),
               void *context)
{
    *header = scan_header{};
    FILE *file = fopen(path, "r");
    if (!file) {
        host_complain("cannot read '", path, "': ", strerror(errno), (const char *)0);
        return false;
    }
    scan_reading reading = {path, 0, 0, 0, 0, false, 0, {}};
    bool stopped = false;
    // read_lines leaves a read error to be tested here; without the second condition a scan broken
    // off by one would count as sound.
    bool sound = read_lines(file, reading, header, row, context, &stopped) && !reading.read_error;
    fclose(file);
    free(reading.text.bytes);
    if (reading.read_error)
        host_complain("cannot read '", path, "': ", strerror(reading.read_error), (const char *)0);
    else if (reading.short_of_memory)
        host_complain("'", path, "': out of memory", (const char *)0);
    else if (!sound && !stopped)
        say_refusal(reading);
    return sound;
}

void free_scan_header(scan_header *header)
{
    for (size_t i = 0; i < header->drive_count; i++)
        free(header->directories[i]);
    // With the count at 0, a second call frees nothing twice.
    header->drive_count = 0;
}
