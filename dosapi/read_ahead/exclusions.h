// exclusions.h: the patterns a run leaves out (host_exclude), matched against each entry as a directory's listing gives it.
#ifndef DOSAPI_READ_AHEAD_EXCLUSIONS_H
#define DOSAPI_READ_AHEAD_EXCLUSIONS_H

struct entries_read;

// Any thread (the patterns are set before the first walk): whether the
// entry `name` of the directory `read` lists, of the type its listing gave,
// is one the run leaves out; the search and the read-ahead list neither it
// nor, for a directory, anything below it. One of a type unknown may be
// left out only if it is a directory, which the look at it tells. When the
// path to match could not be had for want of memory, the entry is neither
// left out nor counted: the listing ends as memory running out.
enum exclusion { entry_kept, entry_left_out, entry_left_out_if_directory, exclusion_out_of_memory };
int entry_exclusion(const entries_read *read, const char *name, unsigned char type);

#endif
