// machine.cpp: the in-memory DOS machine: declared drives, scripted keys, a set clock.
#include "dosapi/test_machine/machine.h"

#include "dosapi/host_shared/screen.h"
#include "dosapi/shared/console_hooks.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <deque>
#include <map>

namespace {

struct drive_state {
    machine_entry root;
    bool unreadable;
};

struct search_state {
    // Points into the tree held by machine.drives and owns nothing, so a drive must not be
    // declared again while a search on it is still to be continued.
    const std::vector<machine_entry> *listing;
    std::vector<machine_entry> dots;  // "." and "..", listed first outside the root
    // Index into dots and then the listing as one sequence; it also moves past entries the mask
    // leaves out, while returned counts just those handed over.
    size_t next;
    uint8_t mask;
    int fail_after;  // entries returned before find next fails; -1 for never
    int returned;
};

struct open_file {
    std::string bytes;
    size_t position;
};

struct stacked_block {
    // The address the program got, not the start of the allocation, so give_back_memory can match
    // it directly.
    void *block;
    size_t bytes;
    bool in_use;
};

// Everything the machine holds, in one place: a reset assigns it afresh, so
// a new kind of fault or state is one member here and nothing else.
struct machine_state {
    std::map<uint16_t, drive_state> drives;
    uint16_t drive_now = 3;
    std::deque<uint8_t> keys;
    bool keys_end = false;  // no keys beyond those queued
    void (*fault_handler)(const std::string &) = nullptr;
    void (*watcher)(const std::string &) = nullptr;
    int64_t clock_seconds = 0;
    std::map<std::string, int16_t> failing_first;  // the code each such search fails with
    std::map<std::string, int> failing_next;
    int memory_left = -1;  // successful takes left; -1 for no limit
    int blocks_in_use = 0;
    size_t bytes_in_use = 0, peak_bytes = 0;
    // The blocks in the order taken, as DOS's heap lays them out: a block
    // given back stays until every block above it is given back too.
    std::vector<stacked_block> stacked;
    size_t stacked_bytes = 0, peak_stacked_bytes = 0;
    std::map<std::string, std::string> files;
    std::vector<open_file> open_files;
    std::vector<search_state> searches;
    std::string output;
    std::vector<std::string> call_log;
};

machine_state machine;

// The watcher runs inside the call being logged. Most calls log before they act, so a snapshot
// taken for "clear" still shows the old screen; console_output logs last.
void log_call(const std::string &call)
{
    machine.call_log.push_back(call);
    if (machine.watcher)
        machine.watcher(call);
}

// Returns to the caller once the handler does, or at once with no handler set, so each caller must
// still produce a result of its own.
void fault(const std::string &message)
{
    if (machine.fault_handler)
        machine.fault_handler(message);
}

std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 32);
    return text;
}

// DOS names compare without regard to case.
const machine_entry *find_child(const machine_entry &directory, const std::string &name)
{
    for (const machine_entry &entry : directory.entries)
        if (upper(entry.name) == upper(name))
            return &entry;
    return nullptr;
}

// The path must start and end with a backslash. For "\DOS\" start is 1 and end is 4, "DOS" is
// looked up, and start becomes 5, the path's size, which ends the loop. "\" gives the root without
// a lookup; a last name with no backslash after it gives null.
const machine_entry *find_directory(const machine_entry &root, const std::string &path)
{
    const machine_entry *at = &root;
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            return nullptr;
        at = find_child(*at, path.substr(start, end - start));
        if (!at || !(at->attribute & attr_directory))
            return nullptr;
        start = end + 1;
    }
    return at;
}

bool fill_next(search_state &search, find_record *record)
{
    while (search.next < search.dots.size() + search.listing->size()) {
        // Advanced before the entry is tested, so a skipped entry is not met again. With two dots,
        // index 2 is the listing's entry 0.
        size_t index = search.next++;
        const machine_entry &entry = index < search.dots.size()
            ? search.dots[index] : (*search.listing)[index - search.dots.size()];
        // Plain files always match; hidden, system and directory entries only
        // when the mask asks for them, and the volume label never here.
        uint8_t special = entry.attribute & (attr_hidden | attr_system | attr_directory);
        // Every special bit must be in the mask: a hidden directory is skipped when the mask has
        // attr_directory but not attr_hidden. Read-only and archive bits play no part.
        if ((special & ~search.mask) || (entry.attribute & attr_volume_label))
            continue;
        record->attribute = entry.attribute;
        record->time = 0;
        record->date = entry.date;
        record->size = entry.size;
        size_t length = entry.name.size() < dos_name_max - 1 ? entry.name.size() : dos_name_max - 1;
        memcpy(record->name, entry.name.data(), length);
        record->name[length] = '\0';
        search.returned++;
        return true;
    }
    return false;
}

}  // namespace

// The year has seven bits counted from 1980, so 1980 to 2107 fit and 2108 wraps to 1980. For
// 1990-01-01 the result is 10 << 9 | 1 << 5 | 1, which is 5153.
packed_date make_packed_date(int year, int month, int day)
{
    return pack_date({(int16_t)(year - 1900), (int16_t)month, (int16_t)day});
}

machine_entry file_entry(const std::string &name, packed_date date, uint64_t size, uint8_t attribute)
{
    return machine_entry{name, attribute, date, size, {}};
}

machine_entry directory_entry(const std::string &name, std::vector<machine_entry> entries, uint8_t attribute)
{
    return machine_entry{name, (uint8_t)(attribute | attr_directory), make_packed_date(1990, 1, 1), 0,
                         std::move(entries)};
}

void machine_reset(void)
{
    // The C library's zone and the screen are not members of machine_state, so the two calls below
    // put them back separately.
    machine = machine_state();
    machine_set_zone("UTC0");
    screen_clear();
}

void machine_add_drive(uint16_t drive, std::vector<machine_entry> root)
{
    // Replaces a drive already declared under this number and makes it readable again, so
    // machine_make_unreadable has to come after this call.
    machine.drives[drive] = drive_state{directory_entry("", std::move(root)), false};
}

void machine_make_unreadable(uint16_t drive)
{
    // Indexing the map creates a drive not declared before, with an empty root, so select_drive
    // then accepts it.
    machine.drives[drive].unreadable = true;
}

void machine_set_current_drive(uint16_t drive)
{
    // Unlike select_drive, this takes an undeclared drive too; find_first then returns
    // dos_invalid_drive.
    machine.drive_now = drive;
}

void machine_queue_keys(const std::vector<uint8_t> &more)
{
    machine.keys.insert(machine.keys.end(), more.begin(), more.end());
}

void machine_queue_text(const std::string &more)
{
    machine.keys.insert(machine.keys.end(), more.begin(), more.end());
}

void machine_end_keys(void)
{
    machine.keys_end = true;
}

void machine_set_fault_handler(void (*handler)(const std::string &))
{
    machine.fault_handler = handler;
}

void machine_set_clock(int64_t seconds)
{
    machine.clock_seconds = seconds;
}

void machine_set_zone(const std::string &tz)
{
    setenv("TZ", tz.c_str(), 1);
    // Makes the C library read the TZ value just set; both the variable and the zone belong to the
    // whole process.
    tzset();
}

void machine_fail_first_search(const std::string &directory, int16_t code)
{
    // The key must have the form find_first cuts from its pattern, with the closing backslash,
    // such as "\DOS\". It names no drive, so the fault holds on whichever drive is current.
    machine.failing_first[upper(directory)] = code;
}

void machine_fail_find_next(const std::string &directory, int entries)
{
    machine.failing_next[upper(directory)] = entries;
}

void machine_limit_memory(int blocks)
{
    machine.memory_left = blocks;
}

int machine_blocks_in_use(void)
{
    return machine.blocks_in_use;
}

size_t machine_peak_bytes(void)
{
    return machine.peak_bytes;
}

size_t machine_peak_stacked_bytes(void)
{
    return machine.peak_stacked_bytes;
}

void machine_add_file(const std::string &name, const std::string &bytes)
{
    machine.files[upper(name)] = bytes;
}

// Refers to the live string, which grows with later writes and is emptied by a reset; copy it to
// compare two moments.
const std::string &machine_output(void)
{
    return machine.output;
}

std::string machine_row(int row)
{
    char text[screen_columns + 1];
    screen_row_text(row, text);
    std::string line(text);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

std::string machine_screen(void)
{
    std::string all;
    for (int row = 1; row <= screen_rows; row++)
        all += machine_row(row) + "\n";
    return all;
}

int machine_cursor_row(void)
{
    return screen_cursor_row();
}

int machine_cursor_column(void)
{
    return screen_cursor_column();
}

const std::vector<std::string> &machine_log(void)
{
    return machine.call_log;
}

void machine_set_watcher(void (*w)(const std::string &))
{
    machine.watcher = w;
}

void select_drive(uint16_t drive)
{
    log_call("select " + std::to_string(drive));
    // An undeclared drive leaves the current one as it was and reports nothing; the caller finds
    // out by asking current_drive.
    if (machine.drives.count(drive))
        machine.drive_now = drive;
}

uint16_t current_drive(void)
{
    log_call("current");
    return machine.drive_now;
}

int16_t find_first(const char *pattern, uint8_t attribute_mask, find_record *record)
{
    std::string text(pattern);
    log_call("find_first " + text);
    auto drive = machine.drives.find(machine.drive_now);
    if (drive == machine.drives.end())
        return dos_invalid_drive;
    if (drive->second.unreadable)
        return dos_drive_not_ready;
    // The shortest pattern accepted is "\*.*", four characters. Taking off the last three leaves
    // the directory with its backslash: "\DOS\*.*" gives "\DOS\".
    if (text.size() < 4 || text.compare(text.size() - 3, 3, "*.*") != 0 || text[0] != '\\')
        return dos_path_not_found;
    std::string directory = text.substr(0, text.size() - 3);
    // Looked up before the directory itself, so a scripted failure applies even to a directory the
    // drive does not have.
    auto failing_here = machine.failing_first.find(upper(directory));
    if (failing_here != machine.failing_first.end())
        return failing_here->second;
    const machine_entry *at = find_directory(drive->second.root, directory);
    if (!at)
        return dos_path_not_found;
    search_state search{&at->entries, {}, 0, attribute_mask, -1, 0};
    if (directory != "\\") {
        search.dots.push_back(machine_entry{".", at->attribute, at->date, 0, {}});
        search.dots.push_back(machine_entry{"..", attr_directory, at->date, 0, {}});
    }
    auto failing = machine.failing_next.find(upper(directory));
    if (failing != machine.failing_next.end())
        search.fail_after = failing->second;
    machine.searches.push_back(search);
    int32_t slot = (int32_t)machine.searches.size() - 1;
    // The record carries an index, not a pointer, because the vector may move its elements as it
    // grows. The caller must keep these reserved bytes unchanged between calls. The slot is stored
    // even when nothing matches, so a find_next after that ends normally instead of raising a
    // fault.
    memcpy(record->reserved, &slot, sizeof slot);
    return fill_next(machine.searches[slot], record) ? 0 : dos_no_more_files;
}

int16_t find_next(find_record *record)
{
    log_call("find_next");
    int32_t slot;
    memcpy(&slot, record->reserved, sizeof slot);
    if (slot < 0 || (size_t)slot >= machine.searches.size()) {
        fault("find_next with a record no search filled");
        return dos_no_more_files;
    }
    search_state &search = machine.searches[slot];
    // The entry find_first gave counts, and so do "." and "..". With fail_after 2, the first
    // find_next returns the second entry and the next one fails.
    if (search.fail_after >= 0 && search.returned >= search.fail_after)
        return dos_drive_not_ready;
    return fill_next(search, record) ? 0 : dos_no_more_files;
}

int64_t current_time(void)
{
    log_call("time");
    // The clock stands still: the same value comes back until machine_set_clock changes it.
    return machine.clock_seconds;
}

int16_t open_for_reading(const char *name)
{
    log_call(std::string("open ") + name);
    auto file = machine.files.find(upper(name));
    if (file == machine.files.end())
        return -1;
    // The handle gets its own copy of the bytes and its own position, so adding the file again
    // later does not change what it reads. The first file opened gets 1 + 4 = 5, which file_of
    // turns back into index 0.
    machine.open_files.push_back(open_file{file->second, 0});
    return (int16_t)(machine.open_files.size() + 4);  // handles 0-4 are the standard ones
}

static open_file *file_of(int16_t handle)
{
    size_t index = (size_t)(handle - 5);
    return handle >= 5 && index < machine.open_files.size() ? &machine.open_files[index] : nullptr;
}

int32_t seek_file(int16_t handle, int32_t offset)
{
    log_call("seek " + std::to_string(offset));
    open_file *file = file_of(handle);
    if (!file || offset < 0)
        return -1;
    file->position = (size_t)offset;
    return offset;
}

int16_t read_file(int16_t handle, void *buffer, uint16_t count)
{
    log_call("read " + std::to_string(count));
    open_file *file = file_of(handle);
    if (!file)
        return -1;
    // A seek may go past the end, where the unsigned subtraction would wrap to a huge count. With
    // 10 bytes, position 8 and a count of 16, 2 bytes are taken.
    size_t available = file->position < file->bytes.size() ? file->bytes.size() - file->position : 0;
    size_t taken = available < count ? available : count;
    memcpy(buffer, file->bytes.data() + file->position, taken);
    file->position += taken;
    return (int16_t)taken;
}

uint8_t read_key(void)
{
    log_call("key");
    // ESC is returned whether or not the keys were declared ended; only the undeclared case is a
    // fault.
    if (machine.keys.empty()) {
        if (!machine.keys_end)
            fault("the program read a key when none was left in the queue");
        return key_escape;
    }
    uint8_t key = machine.keys.front();
    machine.keys.pop_front();
    return key;
}

// As DOS tells a redirected file's end: none is left, before a read meets it.
int16_t keys_ended(void)
{
    // Leaves no line in the call log, and stays 0 after machine_end_keys while queued keys remain.
    return machine.keys_end && machine.keys.empty();
}

void clear_screen(void)
{
    log_call("clear");
    screen_clear();
}

void set_cursor(int16_t row, int16_t column)
{
    log_call("cursor " + std::to_string(row) + "," + std::to_string(column));
    screen_set_cursor(row, column);
}

void console_output(const char *bytes, size_t count)
{
    // Output and screen are updated before the log, so a watcher's snapshot includes these bytes.
    // write_text hands on at most 256 bytes at a time: a plain value of 300 gives two "write"
    // lines, of 256 and 44.
    machine.output.append(bytes, count);
    screen_teletype(bytes, count);
    log_call("write " + std::string(bytes, count));
}

// The test machine keeps every byte as written.
char console_text_byte(char c)
{
    return c;
}

// Each block starts with its size, so that what is held can be counted,
// and ends in guard bytes, so that a write past its end is a fault when the
// block is given back.
enum { guard_bytes = 8, guard_byte = 0xa5 };

void *take_memory(size_t bytes)
{
    // Without a limit, -1 passes both tests untouched. A limit of 2 is counted down by two takes,
    // and the third returns null.
    if (machine.memory_left == 0)
        return nullptr;
    if (machine.memory_left > 0)
        machine.memory_left--;
    // The header takes sizeof(max_align_t) bytes though it holds one size_t, so that the address
    // handed out stays aligned for any ordinary type.
    size_t *block = (size_t *)malloc(sizeof(max_align_t) + bytes + guard_bytes);
    if (!block)
        return nullptr;
    *block = bytes;
    memset((char *)block + sizeof(max_align_t) + bytes, guard_byte, guard_bytes);
    machine.blocks_in_use++;
    machine.bytes_in_use += bytes;
    if (machine.bytes_in_use > machine.peak_bytes)
        machine.peak_bytes = machine.bytes_in_use;
    void *taken = (char *)block + sizeof(max_align_t);
    machine.stacked.push_back({taken, bytes, true});
    machine.stacked_bytes += bytes;
    if (machine.stacked_bytes > machine.peak_stacked_bytes)
        machine.peak_stacked_bytes = machine.stacked_bytes;
    return taken;
}

void give_back_memory(void *block)
{
    if (!block)
        return;
    // Steps back to the header, so the block must be an address take_memory returned and not yet
    // given back.
    size_t *start = (size_t *)((char *)block - sizeof(max_align_t));
    // Compared as unsigned char, since 0xa5 in a signed char would be negative and never match.
    // One fault is raised per block, however many guard bytes changed.
    for (size_t i = 0; i < guard_bytes; i++)
        if (((unsigned char *)block)[*start + i] != guard_byte) {
            fault("a block of " + std::to_string(*start) + " bytes was written past its end");
            break;
        }
    machine.blocks_in_use--;
    machine.bytes_in_use -= *start;
    // Searched from the top because malloc may reuse an address whose old record still waits lower
    // down; the newest record is the live one.
    for (size_t i = machine.stacked.size(); i-- > 0;)
        if (machine.stacked[i].block == block) {
            machine.stacked[i].in_use = false;
            break;
        }
    // Take 100 bytes, then 50, and give back the 100: bytes_in_use falls to 50 but stacked_bytes
    // stays 150. Giving back the 50 removes both records and brings it to 0.
    while (!machine.stacked.empty() && !machine.stacked.back().in_use) {
        machine.stacked_bytes -= machine.stacked.back().bytes;
        machine.stacked.pop_back();
    }
    // Comes last, as the size in the header is read up to here.
    free(start);
}

int run_program(int (*entry)(void))
{
    // Nothing is reset before or after the run, so a test sets the machine up first and can
    // inspect it afterwards.
    return entry();
}
