// keys.h: a terminal's key sequences decoded, memory run out noted for the keys, and whether keys come from a pipe.
#ifndef DOSAPI_LINUX_KEYS_H
#define DOSAPI_LINUX_KEYS_H

#include <stddef.h>
#include <stdint.h>

// The key a terminal's bytes begin with, decoded without waiting, so that
// any bytes can be tried on it directly. `used` is how many bytes the key
// takes, at most key_sequence_max; 0 for no bytes, and when the bytes may be
// the start of a longer sequence and `more_may_follow` (then the reader
// waits briefly for the rest, and asks again without it if none comes). `codes` are what read_key gives for them: one byte, 0 and a scan
// code, or nothing for a sequence DOS has no key for. A byte that no
// sequence can hold (a control byte other than ESC, DEL, a byte above 127)
// is always a key of its own.
enum { key_sequence_max = 32 };
struct key_decoding {
    size_t used;
    int count;
    uint8_t codes[2];
};
key_decoding decode_key(const uint8_t *bytes, size_t count, bool more_may_follow);

// For the walk's memory and search: memory ran out in the current drive's
// walk, which then ends at the out-of-memory pause, so keys the program
// gives are kept from that pause's read, and the drive is noted for
// host_short_of_memory. It is the keys' state, so it lives here.
void note_memory_ran_out(void);
// A key was read from standard input that is no terminal (a pipe or a
// file), so nobody is at the screen to read what it says.
bool keys_piped(void);
// host_view_key's key, read as host.h says, a signal ending the wait.
int view_key_or_signal(void);

#endif
