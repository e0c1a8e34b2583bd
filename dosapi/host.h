// host.h: what a program on a host adds to the DOS services: plain lines out, files and drives named by path, keys given by the program, a report without a live screen, what the walk could not read.
#ifndef DOSAPI_HOST_H
#define DOSAPI_HOST_H

#include "dosapi/dosapi.h"

#include <stddef.h>
#include <stdint.h>

// Real DOS has none of these: a program that calls them is a host program,
// linked to a host backend that defines them all (dosapi/backends.md).

enum host_stream { host_output = 1, host_errors = 2 };

// The bytes exactly as given, a line ending in LF alone as a host's programs
// write it; all of them are out before the call returns, and a write that
// fails ends the run as a failed write of the report does.
void host_write(host_stream stream, const char *bytes, size_t count);

// A line for a person: the pieces in turn, up to a null pointer, then LF,
// written as host_write writes. Each byte below 32, and 127, goes out as
// "?", so that a name, an option or a setting the line quotes can neither
// break it nor send the terminal commands; to a terminal, so does each byte
// that is no part of valid UTF-8, which a terminal would drop unseen. Every
// message of the programs and of the host's backend, and every line naming
// a path, is written so.
#ifdef __GNUC__
__attribute__((sentinel))
#endif
void host_say(host_stream stream, const char *piece, ...);

// The length of the valid UTF-8 sequence `text` starts with (no overlong
// form, no surrogate, nothing past U+10FFFF): 2 to 4, or 0 when it starts
// with none (a byte below 0xc2 too). Reads no further than a NUL.
int host_utf8_length(const unsigned char *text);
// How many bytes of the character `text` starts with a line for a person
// shows as they are, as host_say shows them to a terminal or (not
// `to_terminal`) to a file or a pipe; 0 when it shows as "?" (one byte).
int host_shown_length(const unsigned char *text, bool to_terminal);

// The name every message of the program and of the backend begins with
// ("ostrel: ..."), given once by the program's command line before anything
// is said; `name` is kept, not copied. Until then it is the name the
// program was started by.
void host_name_program(const char *name);

// A message on standard error: "<program>: " and the pieces as host_say
// writes them.
#ifdef __GNUC__
__attribute__((sentinel))
#endif
void host_complain(const char *piece, ...);

// A refusal of the command line or of a setting, before anything is drawn:
// the pieces as host_complain writes them, then "<program>: try '<program>
// --help' for more information". Returns the exit status the program then
// ends with, 1.
#ifdef __GNUC__
__attribute__((sentinel))
#endif
int host_refuse(const char *piece, ...);

// When `path` is a directory, the file `name` in it, found as
// open_for_reading finds a bare name in the working directory; otherwise
// the file `path` itself. Only a regular file opens: a handle, or -1.
int16_t host_open_file_or_in_directory(const char *path, const char *name);

// The host's own settings (the thread count), checked before anything is
// drawn: a malformed one is said on standard error and the run ends with
// exit status 1.
void host_check_settings(void);

// The settings of a walk below (the clock, the space counted, what is left
// out, directories counted once) are the command line's, made before the
// first walk: each holds for every walk after it, to the end of the
// process, and none is ever put back.

// Which of a file's times dates it, from the next walk on (directories'
// own times are never read): the last modification (the default), the
// last access, or the last change of its status.
enum host_file_clock { host_modified, host_accessed, host_changed };
void host_date_files_by(host_file_clock clock);
// From the next walk on, each file counts the space allocated to it (the
// kernel's 512-byte blocks) instead of its length.
void host_count_allocated_space(void);
// From the next walk on, the entries `pattern` matches (fnmatch(3)) are
// left out: counted nowhere, and a directory never opened. A pattern
// beginning with "/" is matched against an entry's whole path (the drive's
// directory as host_drive_directory gives it, then "/" and the names below,
// one slash only after a drive's directory of "/"); one beginning with
// "./" against its path below the drive's directory ("a/b"), that prefix
// left off; any other without a slash against its name, and with one
// against its path below the drive's directory. A trailing "/" leaves out
// directories only, told by the listing's type or, where it gives none,
// by the look at the entry. Memory that runs out while a path is matched
// ends the listing as memory running out, the entry neither left out nor
// counted. False when no memory is left to keep it.
bool host_exclude(const char *pattern);
// Whether the patterns leave out the file (no directory) `name` in the
// directory `below` of a drive whose directory is `drive_directory` (its
// path below it, "a/b", "" for that directory itself), as a walk would.
bool host_file_left_out(const char *drive_directory, const char *below, const char *name);
// From now on, a directory already surveyed in the run (the same device
// and inode), named again or lying inside another drive surveyed before,
// is not walked again: its root lists nothing, and the walk of a drive
// passes over a directory that was the root of one surveyed before.
void host_count_directories_once(void);

// The drive table made of `count` directories, C the first, D the next (at
// most 24), in place of the one the host would make; its drive setting is
// then not read. -1 when every one is a directory, or one that exists but
// cannot be looked into (a valid drive whose root cannot be read); else the
// index of the first that does not exist or is no directory, with the
// reason in `reason`, and the table is not made. One that was there at that
// look but is gone when its drive is made (renamed away since), or whose
// path no memory is left for, is a directory left unread (host_unread) and
// its letter is no valid drive; when none is left, the index and reason of
// the first such.
enum { host_drives_most = 24 };
int host_drives_from_directories(const char *const *directories, int count, const char **reason);
// The host directory a drive stands for; 0 when it is no valid drive.
const char *host_drive_directory(uint16_t drive);
// The host path of a directory of drive `drive`'s walk, whose DOS path is
// the first `length` bytes of `path` ("\" or "\NAME\...\"): the drive's
// directory, then its names as the host spells them (a name the search gave
// with "/" for the host's "\" has its "\" back), one separator after a
// drive's directory of "/". Good until the next call; 0 when no memory is
// left for it.
const char *host_directory_path(uint16_t drive, const char *path, size_t length);

// From now on read_key gives the bytes of `keys` (kept by the caller), then
// ESC at every read, and never reads standard input; keys_ended is non-zero
// once they are used up. A read that follows memory running out in a walk
// (the out-of-memory pause) gets a blank instead, and takes none of them.
void host_script_keys(const char *keys);

// The report is drawn on the screen model only: no terminal is taken, and
// nothing is written at exit.
void host_report_unshown(void);
// The report finished now, not at exit: drawn on the terminal with its
// cursor on the line below everything drawn, or written as text; the
// terminal's modes put back. What is written after it comes below it.
void host_end_report(void);

// The time current_time gives, to the millisecond: milliseconds since
// 1970 UTC.
int64_t host_current_time_ms(void);
// Milliseconds by a clock no setting of the time moves, from some start:
// for how long something took.
uint64_t host_monotonic_ms(void);
// The packed local date a walk gives a file of that time (`seconds` since
// 1970 UTC, by the clock host_date_files_by names): held to the years a
// directory entry's date can hold, as every walk's dates are.
packed_date host_file_date(int64_t seconds);
// The local date of the file a search gave in `record`, by the clock
// host_date_files_by names: its packed date, but for a file whose time lies
// outside the years a packed date holds, whose own date it is (1969, 2150).
void host_found_date(const find_record &record, calendar_date *date);

// The local time of `seconds` (since 1970 UTC) in ISO 8601 with its offset
// from UTC, "1990-12-10T12:00:00-05:00", into `out`.
enum { host_time_text_size = 64 };
void host_time_text(int64_t seconds, char out[host_time_text_size]);

// The directories the walks could not read, in the order met: how many in
// all, and the first host_unread_kept of them, each its host path and the
// reason.
enum { host_unread_kept = 10000 };
size_t host_unread_count(void);
void host_unread(size_t index, const char **path, const char **reason);

// The drives whose survey started (a walk searched their root), in order.
size_t host_volume_count(void);
uint16_t host_volume(size_t index);

// A new file made from `name` as mkstemp(3) makes one (its "XXXXXX"
// replaced in place; `name` kept by the caller until host_temporary_done),
// removed if the run breaks off: at a signal that ends it (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT or SIGPIPE, unless the program was started with it
// ignored) and at a failure that ends it at once, where exit handlers do
// not run. Its descriptor, or -1 with errno set. Two such files at a time
// (a document and a saved scan); a third is refused with EMFILE.
int host_make_temporary(char *name);
// The file host_make_temporary made as `name` is no longer removed if the
// run breaks off: it was renamed or removed.
void host_temporary_done(const char *name);

// The drives whose walk stopped because memory ran out, each once, in the
// order it first did.
size_t host_short_of_memory_count(void);
uint16_t host_short_of_memory(size_t index);

// ---- A full-screen view of the program's own (a browser), after the walk

// A line of progress on the terminal on standard output, in place of the
// one before (the bytes as given, the program's to make safe and to fit);
// cleared by host_clear_progress, and by a signal that ends the run, so
// that the shell's prompt starts a line of its own.
void host_show_progress(const char *bytes, size_t count);
void host_clear_progress(void);

// Whether standard output is a terminal that can place the cursor: one
// whose TERM is set and is not "dumb".
bool host_view_possible(void);
// Takes the terminal for the view: its alternate screen (what the shell
// showed comes back at the end), the cursor hidden, keys unechoed and
// untranslated. All of it is put back by host_view_end, at exit, and at a
// signal that ends or stops the program (after fg the view is owed a
// repaint). Standard input that is no terminal is read as it is.
void host_view_begin(void);
void host_view_end(void);
// The terminal's columns and rows; false when it does not say.
bool host_view_size(int *columns, int *rows);
// The next key: its byte (1-255, ESC for a lone ESC), or host_key_extended
// plus the PC scan code of a cursor or function key (72 Up, 80 Down, 75
// Left, 77 Right, 73 PgUp, 81 PgDn, 71 Home, 79 End); host_view_resized
// when the terminal changed size or came back after a stop, with no key
// taken; host_keys_over at the end of standard input. Sequences of keys
// without a code are passed over.
enum { host_keys_over = -1, host_view_resized = -2, host_key_extended = 256 };
int host_view_key(void);

#endif
