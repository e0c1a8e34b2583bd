// terminal_test.cpp: build/ostrel in a real terminal under tmux: the screen, keys, signals and the modes left behind.
#include "tests/support/case_name.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/tmux_test.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Every test has its own tmux server on a socket in its own directory.
class terminal : public tmux_test {
protected:
    void SetUp() override
    {
        tmux_test::SetUp();
        if (!work.empty())
            make_file(work + "/c/file", 20000, local_noon(1990, 12, 10));
    }

    std::string ostrel_command(void) { return tmux_test::ostrel_command("C=" + work + "/c"); }

    // Ostrel run once: the modes noted before and after it, its exit status
    // last, and the pane kept open for reading. The pane's shell outlives a
    // Ctrl-C (which signals the whole foreground group) to note the status.
    void start_ostrel(int columns = 80, int rows = 25)
    {
        std::ofstream(work + "/ostrel.sh") << "echo $$ > ostrel.pid\nexec " << ostrel_command() << "\n";
        start(columns, rows,
              "cd " + work + "\ntrap : INT\nstty -a > before.txt\nsh ostrel.sh\nstatus=$?\nstty -a > after.txt\n" +
                  "echo $status > status.tmp\nmv status.tmp status.txt\nexec sleep 600\n");
    }

    // At the prompt: drive C walked, then ESC, and the run's end waited for.
    bool scan_c_then_escape(void);
};

const char *const prompt = "Enter the drive letter of the next volume to be scanned, or ESC to end.";

bool terminal::scan_c_then_escape(void)
{
    if (!wait_for_text(prompt))
        return false;
    keys({"c"});
    if (!wait_for_text("Volumes scanned:  C") || !wait_for_text(prompt))
        return false;
    keys({"Escape"});
    return wait_for_file("status.txt");
}

std::vector<std::string> report_with_c(void)
{
    std::vector<std::string> report = report_1990();
    set_figures(report, {{0, "      0.020"}}, "      0.020");
    report_line(report, volumes_row) = "Volumes scanned:  C";
    return report;
}

TEST_F(terminal, run_leaves_the_report_the_cursor_on_row_22_and_the_modes_as_they_were)
{
    start_ostrel();
    ASSERT_TRUE(scan_c_then_escape()) << screen();

    EXPECT_EQ(screen(), joined(report_with_c()));
    EXPECT_EQ(cursor(), "21,0\n") << "row 22, column 1, counted from 0";
    EXPECT_EQ(file("status.txt"), "0\n");
    EXPECT_EQ(file("after.txt"), file("before.txt"));
}

// Thousands of redraws reach the terminal a few at a time: what it shows
// at the end is still exactly the report.
TEST_F(terminal, many_directories_end_with_the_exact_report)
{
    for (int i = 0; i < 2000; i++)
        make_file(work + "/c/d" + std::to_string(i % 40) + "/e" + std::to_string(i) + "/file", 1000,
                  local_noon(1990, 12, 1));
    start_ostrel();
    ASSERT_TRUE(scan_c_then_escape()) << screen();

    std::vector<std::string> expected = report_1990();
    set_figures(expected, {{0, "      0.020"}, {2, "      2.000"}}, "      2.020");
    report_line(expected, volumes_row) = "Volumes scanned:  C";
    EXPECT_EQ(screen(), joined(expected));
    EXPECT_EQ(cursor(), "21,0\n");
}

struct key_case {
    const char *name;
    std::vector<std::string> keys;  // tmux key names, typed ahead at the first prompt
    const char *volumes;
};

class terminal_keys : public terminal, public ::testing::WithParamInterface<key_case> {};

// An extended key at the prompt ends the run with nothing left over; at the
// invalid-drive pause it is one key. A key sent as a sequence that came
// apart would leave letters behind (Up ends in "A", F7 in "8~").
TEST_P(terminal_keys, volumes_scanned)
{
    const key_case &c = GetParam();
    start_ostrel();
    ASSERT_TRUE(wait_for_text(prompt)) << screen();
    keys(c.keys);
    ASSERT_TRUE(wait_for_file("status.txt")) << screen();

    EXPECT_EQ(screen_row(volumes_row), c.volumes);
    EXPECT_EQ(file("status.txt"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(
    keys, terminal_keys,
    ::testing::Values(key_case{"escape", {"Escape", "c"}, "Volumes scanned:"},
                      key_case{"up_ends_the_run", {"Up", "c", "Escape"}, "Volumes scanned:"},
                      key_case{"f1_ends_the_run", {"F1", "c", "Escape"}, "Volumes scanned:"},
                      key_case{"f7_ends_the_run", {"F7", "c", "Escape"}, "Volumes scanned:"},
                      key_case{"page_down_ends_the_run", {"PageDown", "c", "Escape"}, "Volumes scanned:"},
                      key_case{"letter_in_both_cases", {"c", "C", "Escape"}, "Volumes scanned:  C,C"},
                      key_case{"up_at_the_pause_is_one_key", {"q", "Up", "c", "Escape"}, "Volumes scanned:  C"},
                      key_case{"f7_at_the_pause_is_one_key", {"q", "F7", "c", "Escape"}, "Volumes scanned:  C"},
                      key_case{"f12_at_the_pause_is_one_key", {"q", "F12", "c", "Escape"}, "Volumes scanned:  C"}),
    case_name());

struct signal_case {
    const char *name;
    int number;
    bool from_the_keyboard;  // Ctrl-C typed, else sent with kill
};

class terminal_signals : public terminal, public ::testing::WithParamInterface<signal_case> {};

TEST_P(terminal_signals, end_the_program_with_the_modes_put_back)
{
    const signal_case &c = GetParam();
    start_ostrel();
    ASSERT_TRUE(wait_for_text(prompt)) << screen();
    if (c.from_the_keyboard)
        keys({"C-c"});
    else
        kill(std::stoi(file("ostrel.pid")), c.number);
    ASSERT_TRUE(wait_for_file("status.txt")) << screen();

    EXPECT_EQ(file("status.txt"), std::to_string(128 + c.number) + "\n");
    EXPECT_EQ(file("after.txt"), file("before.txt"));
    // The cursor was left below the prompt on row 23, the last row drawn:
    // what the shell writes then ("Terminated" after a kill) and its prompt
    // come after the report, never inside it.
    std::vector<std::string> expected = report_1990();
    report_line(expected, prompt_row) = prompt;
    for (int row = 1; row <= 23; row++)
        EXPECT_EQ(screen_row(row), expected[row - 1]) << "row " << row;
    EXPECT_GE(std::stoi(cursor()), 23) << "the row counted from 0";
}

INSTANTIATE_TEST_SUITE_P(signals, terminal_signals,
                         ::testing::Values(signal_case{"ctrl_c", SIGINT, true},
                                           signal_case{"sigterm", SIGTERM, false},
                                           signal_case{"sighup", SIGHUP, false}),
                         case_name());

// The pane is wiped (as a terminal reset would), then resized: the program
// repaints the whole report at once, without waiting for a key.
TEST_F(terminal, resize_repaints_the_report)
{
    start_ostrel();
    ASSERT_TRUE(wait_for_text(prompt)) << screen();
    tmux({"send-keys", "-R"});
    ASSERT_TRUE(wait_for([&] { return screen().find("Ostrel") == std::string::npos; })) << screen();
    resize(90, 30);
    ASSERT_TRUE(wait_for_text(prompt)) << screen();

    std::vector<std::string> expected = report_1990();
    report_line(expected, prompt_row) = prompt;
    for (int row = 1; row <= 25; row++)
        EXPECT_EQ(screen_row(row), expected[row - 1]) << "row " << row;
}

TEST_F(terminal, too_small_a_terminal_gets_a_message_and_exit_1_before_anything_is_drawn)
{
    start_ostrel(80, 23);
    ASSERT_TRUE(wait_for_file("status.txt")) << screen();

    std::string shown = tmux({"capture-pane", "-p", "-J"});  // a wrapped line joined: there must be none
    std::string line = shown.substr(0, shown.find('\n'));
    EXPECT_EQ(line, "ostrel: the report needs a terminal of 80x24 or more; this one is 80x23") << shown;
    EXPECT_LE(line.size(), 80u);
    EXPECT_EQ(shown.find("Ostrel"), std::string::npos) << shown;
    EXPECT_EQ(file("status.txt"), "1\n");
    EXPECT_EQ(file("after.txt"), file("before.txt"));
}

// Row 24 of the report is never written, so a terminal of 24 rows, the
// default of most, shows rows 1-23 in place and row 25 on its last row.
TEST_F(terminal, on_24_rows_row_25_shows_on_row_24)
{
    start_ostrel(80, 24);
    ASSERT_TRUE(wait_for_text(prompt)) << screen();
    std::vector<std::string> expected = report_1990();
    report_line(expected, prompt_row) = prompt;
    expected.erase(expected.begin() + 23);
    EXPECT_EQ(screen(), joined(expected));

    keys({"q"});
    const char *invalid = "Drive Q is not valid, press any key to continue.";
    ASSERT_TRUE(wait_for_text(invalid)) << screen();
    EXPECT_EQ(screen_row(24), invalid);
    EXPECT_EQ(cursor(), "23,48\n") << "the cursor after the message, on the last row";

    keys({"Space", "c"});
    ASSERT_TRUE(wait_for_text("Volumes scanned:  C")) << screen();
    ASSERT_TRUE(wait_for_text(prompt)) << screen();
    keys({"Escape"});
    ASSERT_TRUE(wait_for_file("status.txt")) << screen();

    expected = report_with_c();
    expected.erase(expected.begin() + 23);
    EXPECT_EQ(screen(), joined(expected));
    EXPECT_EQ(cursor(), "21,0\n");
    EXPECT_EQ(file("status.txt"), "0\n");
}

// Shrunk below 80x24 the terminal shows one line saying so, never a
// garbled report; grown again, it gets the whole report at once.
TEST_F(terminal, shrunk_shows_one_line_and_grown_repaints_whole)
{
    start_ostrel();
    ASSERT_TRUE(wait_for_text(prompt)) << screen();
    resize(70, 20);
    const std::string note = "Terminal too small: needs 80x24";
    ASSERT_TRUE(wait_for([&] { return screen_row(1) == note; })) << screen();
    EXPECT_EQ(screen(), note + "\n" + std::string(19, '\n'));

    resize(80, 25);
    ASSERT_TRUE(wait_for_text(prompt)) << screen();
    std::vector<std::string> expected = report_1990();
    report_line(expected, prompt_row) = prompt;
    EXPECT_EQ(screen(), joined(expected));
}

// Ctrl-Z hands the shell its terminal as it was; fg makes the program raw
// again and repaints the report over whatever the shell wrote.
TEST_F(terminal, ctrl_z_gives_the_shell_sane_modes_and_fg_repaints)
{
    start(80, 25, "cd " + work + "\nexec bash --norc --noprofile -i\n");
    ASSERT_TRUE(wait_for_text("bash")) << screen();
    keys({"stty -a > before.txt; " + ostrel_command() + "; echo $? > status.txt", "Enter"});
    ASSERT_TRUE(wait_for_text(prompt)) << screen();
    keys({"C-z"});
    ASSERT_TRUE(wait_for_text("Stopped")) << screen();
    keys({"stty -a > stopped.txt; fg", "Enter"});
    ASSERT_TRUE(wait_for_file("stopped.txt")) << screen();
    ASSERT_TRUE(wait_for([&] { return screen().compare(0, 6, "Ostrel") == 0; })) << screen();
    keys({"c"});
    ASSERT_TRUE(wait_for_text("Volumes scanned:  C")) << screen();
    keys({"Escape"});
    ASSERT_TRUE(wait_for_file("status.txt")) << screen();

    EXPECT_EQ(file("stopped.txt"), file("before.txt"));
    std::vector<std::string> expected = report_with_c();
    for (int row = 1; row <= 21; row++)
        EXPECT_EQ(screen_row(row), expected[row - 1]) << "row " << row;
}

}  // namespace
