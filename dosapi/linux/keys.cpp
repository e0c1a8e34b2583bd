// keys.cpp: read_key, keys_ended (dosapi.h), host_script_keys, host_short_of_memory_count, host_short_of_memory (host.h): standard input's bytes, with a terminal's escape sequences turned into DOS key codes.
#include "dosapi/linux/keys.h"

#include "dosapi/dosapi.h"
#include "dosapi/host.h"
#include "dosapi/linux/console.h"
#include "dosapi/linux/terminal.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

// A lone ESC and the start of a sequence begin with the same byte; the rest
// of a sequence follows within a few milliseconds, a person's next key not.
static const int sequence_wait_ms = 50;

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

static bool is_final_byte(int c)
{
    return c >= 0x40 && c <= 0x7e;
}

static key_decoding plain_key(uint8_t byte)
{
    return key_decoding{1, 1, {byte, 0}};
}

// `used` bytes that make one key of DOS's (0 and the scan code), or none
// when DOS has no code for them.
static key_decoding sequence_key(size_t used, int code)
{
    if (code < 0)
        return key_decoding{used, 0, {0, 0}};
    return key_decoding{used, 2, {0, (uint8_t)code}};
}

static const key_decoding need_more = {0, 0, {0, 0}};

// After "ESC [" at `bytes`: parameters and intermediates up to the final
// byte, all taken whatever they are, so an unknown key leaves nothing
// behind. Modifier parameters (after the first ";") do not change the key.
// A byte no sequence can hold (a control byte, DEL, a byte above 127)
// breaks it off and is left to be a key of its own.
static key_decoding control_sequence(const uint8_t *bytes, size_t count, bool more_may_follow)
{
    if (count > 2 && bytes[2] == '[') {
        // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
        if (count == 3)
            return more_may_follow ? need_more : sequence_key(3, -1);
        int letter = bytes[3];
        if (!is_final_byte(letter))
            return sequence_key(3, -1);
        return sequence_key(4, letter >= 'A' && letter <= 'E' ? 59 + letter - 'A' : -1);
    }
    int number = 0;
    bool in_first_parameter = true;
    for (size_t at = 2;; at++) {
        if (at == key_sequence_max)
            return sequence_key(at, -1);
        if (at == count)
            return more_may_follow ? need_more : sequence_key(at, -1);
        int c = bytes[at];
        if (c >= '0' && c <= '9') {
            if (in_first_parameter && number < 1000)
                number = number * 10 + c - '0';
        } else if (c == ';') {
            in_first_parameter = false;
        } else if (is_final_byte(c)) {
            return sequence_key(at + 1, c == '~' ? tilde_key(number) : letter_key(c));
        } else if (c < 0x20 || c > 0x3f) {
            return sequence_key(at, -1);
        }
    }
}

key_decoding decode_key(const uint8_t *bytes, size_t count, bool more_may_follow)
{
    if (count == 0)
        return need_more;
    if (bytes[0] != key_escape)
        return plain_key(bytes[0]);
    if (count == 1)
        return more_may_follow ? need_more : plain_key(key_escape);
    if (bytes[1] == '[')
        return control_sequence(bytes, count, more_may_follow);
    if (bytes[1] != 'O')
        return plain_key(key_escape);  // ESC and then a key typed quickly: both count
    if (count == 2)
        return more_may_follow ? need_more : sequence_key(2, -1);
    if (!is_final_byte(bytes[2]))
        return sequence_key(2, -1);
    return sequence_key(3, letter_key(bytes[2]));
}

// Bytes read and not yet decoded; always room for a whole sequence more.
static uint8_t input[256];
static size_t input_next, input_end;
static bool input_ended;
// A view waits for a key: a signal (a resize, a return from Ctrl-Z) ends
// the wait, so that it repaints at once.
static bool woken_by_signals;
// The scan code of an extended key, given at the read after its 0.
static int pending_code = -1;

// Reads what standard input has within `wait_ms` (forever when negative)
// after the bytes still waiting; false when nothing came in time or the
// input has ended. A read that fails ends the run.
static bool read_more(int wait_ms)
{
    if (input_next > 0) {
        memmove(input, input + input_next, input_end - input_next);
        input_end -= input_next;
        input_next = 0;
    }
    for (;;) {
        if (input_ended)
            return false;
        console_settle();
        // A resize or a return from Ctrl-Z that comes just before the wait
        // would not end it: its handler's byte in the wake pipe does.
        struct pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal_wake_fd(), POLLIN, 0}};
        int polled = poll(ready, 2, wait_ms);
        bool woken = (polled < 0 && errno == EINTR) || (polled > 0 && ready[1].revents & POLLIN);
        if (woken) {
            terminal_wake_drain();
            if (woken_by_signals)
                return false;
            if (polled < 0 || !ready[0].revents)
                continue;  // repainted above
        }
        if (polled == 0)
            return false;
        ssize_t got = read(STDIN_FILENO, input + input_end, sizeof input - input_end);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Any other failure (a directory or a hung-up terminal on standard
        // input) is no end of the keys: taken for one, it would end the
        // run as if the operator had pressed ESC.
        if (got < 0)
            fail_run("cannot read keys", errno);
        if (got == 0) {
            input_ended = true;
            return false;
        }
        input_end += (size_t)got;
        return true;
    }
}

// The next key of the bytes read, more read as it needs: when the bytes so
// far may begin a sequence, its rest is waited for briefly. False when the
// input ended, or a signal woke a view's wait, before a key came.
static bool next_key(key_decoding *key)
{
    for (;;) {
        if (input_next == input_end && !read_more(-1))
            return false;
        *key = decode_key(input + input_next, input_end - input_next, true);
        if (key->used == 0 && read_more(sequence_wait_ms))
            continue;
        if (key->used == 0)
            *key = decode_key(input + input_next, input_end - input_next, false);
        input_next += key->used;
        return true;
    }
}

// One key from the terminal: its byte, or 0 with the scan code kept for
// the next read; sequences of keys DOS has no code for are skipped.
static int terminal_key(void)
{
    for (;;) {
        key_decoding key;
        if (!next_key(&key))
            return -1;
        if (key.count == 2)
            pending_code = key.codes[1];
        if (key.count > 0)
            return key.codes[0];
    }
}

// Input that is not a terminal is taken byte for byte, so a script can give
// an extended key as 0 and its code. At its end every read gives ESC, a
// non-letter key that ends the run and any wait for a key.
// Keys the program gives itself (the drives its command line named): the
// keyboard is never read. Memory running out in a walk brings the pause
// that waits for any key, and that read gets a blank of its own: the next
// drive's letter is left for the prompt that follows.
static const char *script;
static size_t script_next;
static bool script_ended, pause_owed;

void host_script_keys(const char *keys)
{
    script = keys;
    script_next = 0;
    script_ended = false;
    pause_owed = false;
}

// The walk that memory stopped is the current drive's, and the drive is
// said after the run, since nobody may have read its pause. Each of the 26
// at most once.
static uint16_t short_of_memory[26];
static size_t short_of_memory_count;

void note_memory_ran_out(void)
{
    pause_owed = true;
    uint16_t drive = current_drive();
    for (size_t i = 0; i < short_of_memory_count; i++)
        if (short_of_memory[i] == drive)
            return;
    short_of_memory[short_of_memory_count++] = drive;
}

size_t host_short_of_memory_count(void)
{
    return short_of_memory_count;
}

uint16_t host_short_of_memory(size_t index)
{
    return short_of_memory[index];
}

// A terminal on standard input is still taken, unread: keys typed during
// the run must not echo into the report.
static uint8_t script_key(void)
{
    terminal_take_input();
    if (pause_owed) {
        pause_owed = false;
        return ' ';
    }
    if (script[script_next])
        return (uint8_t)script[script_next++];
    script_ended = true;
    return key_escape;
}

// As DOS tells a redirected file's end: no key is left to read, before any
// read meets the end, so that the last key read at the out-of-memory pause
// leaves its message as the end read there does. Input that is no terminal
// is waited on for its next byte or its end, so the answer never depends on
// how soon a pipe's writer closes it; a terminal's keys end only when it
// hangs up.
int16_t keys_ended(void)
{
    if (script)
        return script_ended;
    if (pending_code >= 0)
        return 0;
    if (input_next == input_end && !isatty(STDIN_FILENO))
        read_more(-1);
    return input_ended && input_next == input_end;
}

static bool key_read_from_a_pipe;

bool keys_piped(void)
{
    return key_read_from_a_pipe;
}

uint8_t read_key(void)
{
    if (script)
        return script_key();
    if (pending_code >= 0) {
        uint8_t code = (uint8_t)pending_code;
        pending_code = -1;
        return code;
    }
    if (isatty(STDIN_FILENO)) {
        terminal_take_input();
        int key = terminal_key();
        return key < 0 ? (uint8_t)key_escape : (uint8_t)key;
    }
    key_read_from_a_pipe = true;
    if (input_next == input_end && !read_more(-1))
        return key_escape;
    return input[input_next++];
}

// The view's keys come from standard input whatever keys the survey was
// given: its own, decoded as a terminal's (a pipe's too, so that a script
// can send a cursor key as its sequence).
static int view_key(void)
{
    for (;;) {
        if (terminal_repaint_wanted())
            return host_view_resized;
        key_decoding key;
        if (!next_key(&key)) {
            if (input_ended)
                return host_keys_over;
            continue;
        }
        if (key.count == 2)
            return host_key_extended + key.codes[1];
        if (key.count == 1)
            return key.codes[0];
    }
}

int view_key_or_signal(void)
{
    woken_by_signals = true;
    int key = view_key();
    woken_by_signals = false;
    return key;
}
