// report_text.h: the text Ostrel's documents share: JSON strings and paths, a table's numbers, drive letters, a row's Ending date, the words for the clock that dates files, sizes as du -h writes them.
#ifndef SURVEY_HOST_REPORT_TEXT_H
#define SURVEY_HOST_REPORT_TEXT_H

#include "survey/age_buckets.h"

#include "dosapi/host.h"

#include <stddef.h>
#include <stdint.h>

// A size as du -h writes one: powers of 1,024 rounded up, the bytes below
// 1,024 with no suffix, then K, M, G, T, P and E with one decimal below 10
// ("1023", "1.1K", "10K", "16E"). Into `out` (human_size_columns + 1
// bytes) right-aligned, so that rows line up: 5 columns hold the widest,
// "1023K". Its own width: du's text is out + human_size_columns - width.
enum { human_size_columns = 5 };
int human_size_text(uint64_t bytes, char *out);
// A JSON string of `text`. A Linux name is any bytes: valid UTF-8 goes out
// as it is, and each byte that is not part of it as the character of the
// same number (\u0080 to \u00ff), as Latin-1 reads it, so the document is
// always valid JSON. False when such a byte was met: the string then reads
// back as other bytes.
bool out_json_string(const char *text);
// The field `name` holding a path, and `name`_bytes with its exact bytes
// in lowercase hex when the string reads back as other bytes.
void out_json_path(const char *name, const char *path);
// `text` as a line for a person shows it (host_shown_length), each byte
// that would not show as "?".
void out_shown(const char *text, bool to_terminal);
// The bucket_count numbers of a table's row as a JSON array.
void out_numbers(const uint64_t *values);
// The letter of drive 1-26 as text, good until the next call.
const char *drive_letter(uint16_t drive);
// The field "drive" with the drive's letter.
void out_drive(uint16_t drive);
// A directory's "drive", "path" and "depth" fields, as every document that
// names a directory begins its object.
void out_directory(uint16_t drive, const char *path, size_t depth);
// A bucket's Ending date, or any date held so, "YYYY-MM-DD".
void out_ending(const age_bucket &row);
// What the clock --time names says of a file: in the listing's heading
// ("last written"), and in the metrics' HELP lines ("by the local date of
// their last write").
const char *clock_heading(host_file_clock clock);
const char *clock_help(host_file_clock clock);

#endif
