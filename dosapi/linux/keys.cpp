// keys.cpp: read_key: standard input's bytes, with a terminal's escape sequences turned into DOS key codes.
#include "backend.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

// A lone ESC and the start of a sequence begin with the same byte; the rest
// of a sequence follows within a few milliseconds, a person's next key not.
static const int sequence_wait_ms = 50;

static unsigned char input[256];
static size_t input_next, input_end;
static bool input_ended;
// The scan code of an extended key, given at the read after its 0.
static int pending_code = -1;

// The next byte of standard input: waits up to `wait_ms` (forever when
// negative); -1 when none came in time or the input has ended.
static int next_byte(int wait_ms)
{
    while (input_next == input_end) {
        if (input_ended)
            return -1;
        console_settle();
        struct pollfd ready = {STDIN_FILENO, POLLIN, 0};
        int polled = poll(&ready, 1, wait_ms);
        if (polled < 0 && errno == EINTR)
            continue;  // a resize or a return from Ctrl-Z: repainted above
        if (polled == 0)
            return -1;
        ssize_t got = read(STDIN_FILENO, input, sizeof input);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            input_ended = true;
            return -1;
        }
        input_next = 0;
        input_end = (size_t)got;
    }
    return input[input_next++];
}

// Scan codes of the "ESC [ n ~" keys (xterm, tmux/screen, the Linux console, rxvt).
static int tilde_key(int number)
{
    switch (number) {
    case 1: case 7: return 71;   // Home
    case 2: return 82;           // Ins
    case 3: return 83;           // Del
    case 4: case 8: return 79;   // End
    case 5: return 73;           // PgUp
    case 6: return 81;           // PgDn
    case 11: case 12: case 13: case 14: case 15: return 59 + number - 11;  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return 64 + number - 17;  // F6-F10
    case 23: return 133;         // F11
    case 24: return 134;         // F12
    default: return -1;
    }
}

// Scan codes of the keys whose sequence ends in a letter, in either the CSI
// form (ESC [ A, ESC [ 1 ; 5 A with modifiers) or the SS3 form (ESC O A).
static int letter_key(int letter)
{
    switch (letter) {
    case 'A': return 72;  // Up
    case 'B': return 80;  // Down
    case 'C': return 77;  // Right
    case 'D': return 75;  // Left
    case 'H': return 71;  // Home
    case 'F': return 79;  // End
    case 'P': return 59;  // F1
    case 'Q': return 60;  // F2
    case 'R': return 61;  // F3
    case 'S': return 62;  // F4
    default: return -1;
    }
}

// After "ESC [": parameters and intermediates up to the final byte, all
// consumed whatever they are, so an unknown key leaves nothing behind.
// Modifier parameters (after the first ";") do not change the key.
static int control_sequence(void)
{
    int first = next_byte(sequence_wait_ms);
    if (first == '[') {
        // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
        int letter = next_byte(sequence_wait_ms);
        return letter >= 'A' && letter <= 'E' ? 59 + letter - 'A' : -1;
    }
    int number = 0;
    bool in_first_parameter = true;
    for (int c = first; c >= 0; c = next_byte(sequence_wait_ms)) {
        if (c >= '0' && c <= '9') {
            if (in_first_parameter && number < 1000)
                number = number * 10 + c - '0';
        } else if (c == ';') {
            in_first_parameter = false;
        } else if (c >= 0x40 && c <= 0x7e) {
            return c == '~' ? tilde_key(number) : letter_key(c);
        } else if (c < 0x20 || c > 0x3f) {
            return -1;  // not a sequence after all: dropped with it
        }
    }
    return -1;  // the sequence broke off
}

// One key from the terminal: its byte, or 0 with the scan code kept for
// the next read; sequences of keys DOS has no code for are skipped.
static int terminal_key(void)
{
    for (;;) {
        int c = next_byte(-1);
        if (c != 27)
            return c;
        int second = next_byte(sequence_wait_ms);
        if (second < 0)
            return 27;
        int code = -1;
        if (second == '[') {
            code = control_sequence();
        } else if (second == 'O') {
            code = letter_key(next_byte(sequence_wait_ms));
        } else {
            input_next--;  // ESC and then a key typed quickly: both count
            return 27;
        }
        if (code >= 0) {
            pending_code = code;
            return 0;
        }
    }
}

// Input that is not a terminal is taken byte for byte, so a script can give
// an extended key as 0 and its code. At its end every read gives ESC, a
// non-letter key that ends the run and any wait for a key.
int16_t keys_ended(void)
{
    return input_ended && input_next == input_end;
}

uint8_t read_key(void)
{
    if (pending_code >= 0) {
        uint8_t code = (uint8_t)pending_code;
        pending_code = -1;
        return code;
    }
    int key;
    if (isatty(STDIN_FILENO)) {
        terminal_take_input();
        key = terminal_key();
    } else {
        key = next_byte(-1);
    }
    return key < 0 ? 27 : (uint8_t)key;
}
