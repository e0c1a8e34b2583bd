// console.h: the painter brought up to date before a key wait.
#ifndef DOSAPI_LINUX_CONSOLE_H
#define DOSAPI_LINUX_CONSOLE_H

// Brings the terminal up to date with the screen, cursor included, before
// the program waits for a key.
void console_settle(void);

#endif
