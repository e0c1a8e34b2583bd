// console_test.cpp: the screen painted on a terminal, the plain stream before it, and write_all's short writes.
#include "dosapi/dosapi.h"
#include "dosapi/linux/console.h"
#include "dosapi/linux/terminal.h"
#include "tests/support/process.h"
#include "tests/support/terminal_pair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// One step of a run on a terminal and the bytes the terminal must get for it.
struct painted {
    void (*step)(void);
    const char *bytes;
};

void clear(void) { clear_screen(); }
void write_hello(void) { write_text("hello"); }
void rewrite_as_help(void)
{
    set_cursor(1, 1);
    write_text("help");
}
void write_elsewhere(void)
{
    set_cursor(10, 20);
    write_text("x");
}
void write_across_the_edge(void)
{
    set_cursor(2, 79);
    write_text("abc");
}
void write_the_same_again(void)
{
    set_cursor(3, 1);
    write_text("c");
}
void write_at_home(void)
{
    set_cursor(1, 1);
    write_text("j");
}
void write_a_few_columns_on(void)
{
    set_cursor(1, 5);
    write_text("!");
}

// Standard output is a terminal of 80x25: the first screen call clears it,
// then each step, brought to the terminal as before a key wait, sends only
// the cells that changed, with the cursor moved between them (or the few
// cells in between sent again, when that is shorter). Exits 1 with what
// differed.
[[noreturn]] void paint_on_a_terminal(const std::vector<painted> &steps)
{
    int terminal;
    int master = open_terminal_pair(80, 25, &terminal);
    if (master < 0)
        exit(2);
    dup2(terminal, STDOUT_FILENO);
    int differences = 0;
    for (const painted &p : steps) {
        p.step();
        console_settle();
        std::string got = read_available(master, 0);
        if (got != p.bytes) {
            fprintf(stderr, "expected \"%s\", got \"%s\"\n", p.bytes, got.c_str());
            differences++;
        }
    }
    exit(differences ? 1 : 0);
}

TEST(terminal_screen, sends_only_changed_cells_and_cursor_moves)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] {
                                   paint_on_a_terminal({{clear, "\033[0m\033[H\033[2J"},
                                                        {write_hello, "hello"},
                                                        {rewrite_as_help, "\033[1;4Hp"},
                                                        {write_elsewhere, "\033[10;20Hx"},
                                                        {write_across_the_edge, "\033[2;79Hab\033[3;1Hc"},
                                                        {write_the_same_again, ""},
                                                        {write_at_home, "\033[1;1Hj"},
                                                        {write_a_few_columns_on, "elp!"}});
                               }),
                               ""));
}

// The rows a terminal shows after `bytes`, for the few sequences the
// painter sends: clear, home, a move, and text.
std::vector<std::string> shown_rows(const std::string &bytes)
{
    std::vector<std::string> rows(25, std::string(80, ' '));
    int row = 0, column = 0;
    for (size_t at = 0; at < bytes.size(); at++) {
        if (bytes[at] != '\033') {
            if (row < 25 && column < 80)
                rows[row][column++] = bytes[at];
            continue;
        }
        size_t end = bytes.find_first_of("mHJ", at);
        std::string sequence = bytes.substr(at + 2, end - at - 2);
        if (bytes[end] == 'J')
            rows.assign(25, std::string(80, ' '));
        else if (bytes[end] == 'H' && sequence.empty())
            row = column = 0;
        else if (bytes[end] == 'H')
            sscanf(sequence.c_str(), "%d;%d", &row, &column), row--, column--;
        at = end;
    }
    return rows;
}

// Figures redrawn thousands of times a second: the terminal gets a few of
// them, then the last one whole before the key wait.
[[noreturn]] void write_a_burst(void)
{
    int terminal;
    int master = open_terminal_pair(80, 25, &terminal);
    if (master < 0)
        exit(2);
    dup2(terminal, STDOUT_FILENO);
    clear_screen();
    for (int i = 0; i <= 2000; i++) {
        set_cursor(5, 31);
        write_text("%d", i);
    }
    std::string during = read_available(master, 0);
    console_settle();
    std::string all = during + read_available(master, 0);
    fprintf(stderr, "%s bytes during the burst; row 5 then reads \"%s\"", during.size() < 400 ? "few" : "many",
            shown_rows(all)[4].c_str());
    exit(0);
}

TEST(terminal_screen, coalesces_a_burst_of_writes_and_settles_before_a_key_wait)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] { write_a_burst(); }),
                               "^few bytes during the burst; row 5 then reads \"" + std::string(30, ' ') + "2000" +
                                   std::string(46, ' ') + "\"$"));
}

// Keys that cannot be read (standard input a directory) end the run at
// once: on a terminal the message comes on the line below the report, as
// after a signal, and never inside it after the prompt.
[[noreturn]] void fail_to_read_keys_on_a_terminal(void)
{
    int terminal;
    int master = open_terminal_pair(80, 25, &terminal);
    int directory = open("/", O_RDONLY | O_DIRECTORY);
    if (master < 0 || directory < 0)
        exit(2);
    // What it writes fits in what the terminal holds until read.
    process_result run = run_in_child([&] {
        dup2(directory, STDIN_FILENO);
        dup2(terminal, STDOUT_FILENO);
        dup2(terminal, STDERR_FILENO);
        clear_screen();
        set_cursor(23, 1);
        write_text("Enter the drive letter of the next volume to be scanned, or ESC to end. ");
        read_key();
    });
    close(terminal);
    std::string bytes = read_available(master, -1);
    std::vector<std::string> rows = shown_rows(bytes);
    std::string below = rows[23].substr(0, rows[23].find_last_not_of(" \n") + 1);
    fprintf(stderr, "status %d; row 23 ends \"%s\"; row 24 reads \"%s\"", run.status,
            rows[22].substr(60).c_str(), below.c_str());
    exit(0);
}

TEST(terminal_screen, a_key_read_that_fails_is_said_below_the_report)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] { fail_to_read_keys_on_a_terminal(); }),
                               "^status 1; row 23 ends \"ESC to end.         \"; "
                               "row 24 reads \"[a-z_]+: cannot read keys: Is a directory\"$"));
}

// Until the first screen call the console is a plain stream: a program that
// only writes lines has them on standard output at once, CR LF and all.
[[noreturn]] void write_lines_then_use_the_screen(void)
{
    int ends[2];
    if (pipe(ends) != 0)
        exit(2);
    dup2(ends[1], STDOUT_FILENO);
    write_text("a line\n");
    std::string streamed = read_available(ends[0], 0);
    clear_screen();
    write_text("on the screen");
    std::string during = read_available(ends[0], 0);
    fprintf(stderr, "streamed \"%s\" then \"%s\"", streamed.c_str(), during.c_str());
    _exit(0);  // the screen's rows would go out at exit, into the pipe nobody reads
}

TEST(console, streams_until_the_first_screen_call_then_holds_the_screen_back)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] { write_lines_then_use_the_screen(); }), "^streamed \"a line\r\n\" then \"\"$"));
}

// 64 KB through a pipe of one page, non-blocking as a parent may leave it,
// while a slow reader takes 256 bytes at a time: no write can take more than
// the page, so most come back short, and one into a full pipe meets EAGAIN.
// Every byte must arrive once, in order (numbered lines show where not).
[[noreturn]] void write_through_a_small_pipe(void)
{
    int ends[2];
    if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) < 0 || fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0)
        exit(2);
    std::string sent;
    for (int line = 0; line < 8192; line++) {
        char numbered[16];
        snprintf(numbered, sizeof numbered, "%07d\n", line);
        sent += numbered;
    }
    std::string got;
    std::thread reader([&] {
        char buffer[256];
        for (ssize_t read_now; (read_now = read(ends[0], buffer, sizeof buffer)) > 0;) {
            got.append(buffer, (size_t)read_now);
            usleep(200);
        }
    });
    write_all(ends[1], sent.data(), sent.size());
    close(ends[1]);
    reader.join();
    size_t differ = std::mismatch(got.begin(), got.end(), sent.begin(), sent.end()).first - got.begin();
    if (got == sent)
        fprintf(stderr, "all %zu bytes, in order", got.size());
    else
        fprintf(stderr, "%zu bytes of %zu, differing from byte %zu: \"%s\"", got.size(), sent.size(), differ,
                got.substr(differ, 24).c_str());
    exit(0);
}

TEST(write_all, goes_on_after_short_writes_and_a_full_non_blocking_pipe)
{
    EXPECT_TRUE(exited_telling(run_in_child([&] { write_through_a_small_pipe(); }), "^all 65536 bytes, in order$"));
}

}  // namespace
