// terminal_pair.h: a pseudo-terminal for tests: the side a program uses, and the side that plays the person.
#ifndef TESTS_SUPPORT_TERMINAL_PAIR_H
#define TESTS_SUPPORT_TERMINAL_PAIR_H

#include <string>

// Opens a pseudo-terminal of `columns` x `rows` in the modes a shell leaves,
// but for no echo and output untranslated. Returns the controlling side (what the program
// writes arrives there, what is written there is typed) and puts the
// program's side in `*terminal`; -1 on failure.
int open_terminal_pair(int columns, int rows, int *terminal);

// What `fd` (a pipe, or a controlling side) has to read: each read waits at
// most `wait_ms` (forever when negative); the end of the writing side ends it.
std::string read_available(int fd, int wait_ms);

#endif
