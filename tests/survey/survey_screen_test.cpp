// survey_screen_test.cpp: Ostrel's report screen and key handling, run by run on the in-memory machine.
#include "survey/survey_run.h"
#include "tests/support/case_name.h"
#include "tests/support/machine_test.h"
#include "tests/support/survey_scenarios.h"

namespace {

using ::operator<<;  // a row shows as its name

class survey_screen : public machine_test {};

// Noon on 10 December 1990, with drive 3 (C) current. C's 37,000 bytes reach the figures only in a
// test that types c: the survey walks the drives typed, not the current one.
void start_on_10_december_1990()
{
    machine_set_zone(scenario_zone);
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    machine_set_current_drive(3);
    machine_add_drive(3, {file_entry("COMMAND.COM", make_packed_date(1990, 6, 1), 37000)});
}

// The screen as it stood at each key read. Prompts and pause messages are erased before most runs
// end, so the final screen cannot show them. The snapshot function is handed only the call's text,
// so the copies are kept here, and each test that uses them clears them first.
std::vector<std::string> screens_at_keys;
void snapshot_at_keys(const std::string &call)
{
    if (call == "key")
        screens_at_keys.push_back(machine_screen());
}

// The screen as each refresh of the figures begins. The copy is taken when the cursor moves to the
// first figure, before the new figures are written, so it shows the state left by the refresh
// before it. The 11 is the width of a figure such as "      0.020".
std::vector<std::string> screens_at_refreshes;
void snapshot_at_refreshes(const std::string &call)
{
    if (call == cursor_call(first_bucket_row, figure_end_column - 11))  // the first figure, 0.000
        screens_at_refreshes.push_back(machine_screen());
}

TEST_F(survey_screen, typical_run_of_10_december_1990)
{
    start_on_10_december_1990();
    machine_add_drive(4, {directory_entry("REPORTS", {file_entry("DEC.TXT", make_packed_date(1990, 12, 1), 20000)})});
    // The d walks drive D and the escape ends the run at the next prompt, which makes two key
    // reads and so two snapshots.
    machine_queue_text("d\x1b");
    screens_at_keys.clear();
    machine_set_watcher(snapshot_at_keys);

    run_survey();

    std::vector<std::string> prompted = report_1990();
    report_line(prompted, prompt_row) = "Enter the drive letter of the next volume to be scanned, or ESC to end.";
    ASSERT_EQ(screens_at_keys.size(), 2u);
    EXPECT_EQ(screens_at_keys[0], joined(prompted)) << "the first prompt";

    std::vector<std::string> done = report_1990();
    // Figures are in millions of bytes with three decimals: the 20,000 bytes of DEC.TXT show as
    // 0.020, both in the row for a file nine days old and in the total.
    set_figures(done, {{2, "      0.020"}}, "      0.020");
    report_line(done, volumes_row) = "Volumes scanned:  D";
    // The second prompt's screen is the final one plus the prompt line, so the end of the run must
    // erase that line and leave the rest alone.
    std::vector<std::string> second = done;
    report_line(second, prompt_row) = report_line(prompted, prompt_row);
    EXPECT_EQ(screens_at_keys[1], joined(second)) << "the prompt after drive D";
    EXPECT_EQ(machine_screen(), joined(done));
    EXPECT_EQ(machine_cursor_row(), end_row);
    EXPECT_EQ(machine_cursor_column(), 1);
    // Walking D must not leave it current: the run ends on the drive it started from.
    EXPECT_EQ(current_drive(), 3);
}

TEST_F(survey_screen, scanning_line_and_figures_while_the_walk_goes)
{
    start_on_10_december_1990();
    machine_add_drive(4, {directory_entry("REPORTS", {file_entry("DEC.TXT", make_packed_date(1990, 12, 1), 20000)})});
    machine_queue_text("d\x1b");
    screens_at_refreshes.clear();
    machine_set_watcher(snapshot_at_refreshes);

    run_survey();

    // The walk refreshes after \REPORTS\ and then after the root.
    ASSERT_EQ(screens_at_refreshes.size(), 2u);
    // One expected screen is built up in step with the run: the D is already listed and the
    // scanning line already replaces the prompt when the first refresh begins, and only the
    // figures change between the two snapshots.
    std::vector<std::string> during = report_1990();
    report_line(during, volumes_row) = "Volumes scanned:  D";
    report_line(during, prompt_row) = "Scanning volume D.";
    EXPECT_EQ(screens_at_refreshes[0], joined(during)) << "no figure before the first directory is done";
    set_figures(during, {{2, "      0.020"}}, "      0.020");
    EXPECT_EQ(screens_at_refreshes[1], joined(during)) << "after \\REPORTS\\";
}

TEST_F(survey_screen, invalid_drive_message_until_a_key)
{
    start_on_10_december_1990();
    // The q is rejected, the space answers the message and the escape ends the run at the prompt
    // that follows: three key reads, the middle one at the message.
    machine_queue_text("q \x1b");
    screens_at_keys.clear();
    machine_set_watcher(snapshot_at_keys);

    run_survey();

    ASSERT_EQ(screens_at_keys.size(), 3u);
    EXPECT_EQ(machine_row(message_row), "");
    // Only the message line is added to the plain report, so this also checks that the prompt line
    // is blank while the message waits.
    std::vector<std::string> paused = report_1990();
    report_line(paused, message_row) = "Drive Q is not valid, press any key to continue.";
    EXPECT_EQ(screens_at_keys[1], joined(paused));
    EXPECT_EQ(machine_screen(), joined(report_1990()));
}

// One run's typed keys and what must come of them. The keys are bytes rather than a string
// literal, so that keys sent as several bytes can be joined to plain letters.
struct key_case {
    const char *name;
    std::vector<uint8_t> keys;
    const char *volume_row;
    int walks;
};

// The conversion to uint8_t keeps codes above 127 right even where char is signed: '\xc4' arrives
// as 196, not as a negative number.
std::vector<uint8_t> text(const std::string &keys)
{
    return std::vector<uint8_t>(keys.begin(), keys.end());
}

// The left side is taken by value, so the copy is extended and returned and the shared key
// constants stay unchanged.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class survey_keys : public machine_test, public ::testing::WithParamInterface<key_case> {};

// Drives A, C, D, E and H exist; Q and X do not. Every key is typed ahead, so
// each case also shows that keys wait for the next read in the order typed.
TEST_P(survey_keys, volume_list_and_walks)
{
    const key_case &c = GetParam();
    machine_set_zone("UTC0");
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    machine_set_current_drive(3);
    // Drive numbers count from 1 for A, so these are A, C, D, E and H. Each holds a single file
    // and no subdirectory.
    for (uint16_t drive : {1, 3, 4, 5, 8})
        machine_add_drive(drive, {file_entry("F", make_packed_date(1990, 12, 10), 1000)});
    machine_queue_keys(c.keys);

    run_survey();

    EXPECT_EQ(machine_row(volumes_row), c.volume_row);
    // A walk searches its root once with this pattern, and a subdirectory's pattern would differ,
    // so the count is the number of walks.
    EXPECT_EQ(count_calls("find_first \\*.*"), c.walks);
    // This counts bytes, not keystrokes: a key that sends more than one byte must have all of them
    // read, or the count falls short.
    EXPECT_EQ(count_calls("key"), (int)c.keys.size()) << "every key typed is read, and no more";
    EXPECT_EQ(machine_row(prompt_row), "");
    EXPECT_EQ(machine_row(message_row), "");
    EXPECT_EQ(current_drive(), 3);
    EXPECT_EQ(machine_cursor_row(), end_row);
    EXPECT_EQ(machine_cursor_column(), 1);
}

// DOS sends a cursor or function key as a zero and a second byte, 72 (the letter H) for cursor up
// and 65 (A) for F7. Drives H and A exist, so a second byte left for the next prompt would show up
// as an extra drive walked. In "dx e" the space only answers the message about X, and E then
// follows D with no gap in the list.
INSTANTIATE_TEST_SUITE_P(
    keys, survey_keys,
    ::testing::Values(
        key_case{"escape_at_once", press_escape, "Volumes scanned:", 0},
        key_case{"lower_and_upper_case", text("cC") + press_escape, "Volumes scanned:  C,C", 2},
        key_case{"order_as_typed", text("edca") + press_escape, "Volumes scanned:  E,D,C,A", 4},
        key_case{"digit_ends", text("c4"), "Volumes scanned:  C", 1},
        key_case{"enter_ends", text("c\r"), "Volumes scanned:  C", 1},
        key_case{"code_above_127_ends", text("c\xc4"), "Volumes scanned:  C", 1},
        key_case{"cursor_key_ends_whole", press_up, "Volumes scanned:", 0},
        key_case{"function_key_ends_whole", text("d") + press_f7, "Volumes scanned:  D", 1},
        key_case{"rejected_letter_keeps_column", text("dx e") + press_escape, "Volumes scanned:  D,E", 2},
        key_case{"cursor_key_at_pause_is_one_key", text("x") + press_up + press_escape, "Volumes scanned:", 0},
        key_case{"function_key_at_pause_is_one_key", text("q") + press_f7 + text("c") + press_escape,
                 "Volumes scanned:  C", 1},
        key_case{"f1_at_pause_is_one_key", text("q") + press_f1 + press_escape, "Volumes scanned:", 0}),
    case_name());

TEST_F(survey_screen, thirty_second_drive_wraps_to_row_22)
{
    start_on_10_december_1990();
    machine_queue_text(std::string(33, 'c') + "\x1b");

    run_survey();

    // The heading and its two spaces take 18 columns; 31 letters, each with its comma, take 62
    // more. That fills the 80 columns exactly, so the 32nd letter starts the next row.
    std::string row21 = "Volumes scanned:  C";
    for (int i = 0; i < 30; i++)
        row21 += ",C";
    row21 += ",";
    EXPECT_EQ(machine_row(volumes_row), row21);
    EXPECT_EQ(row21.size(), 80u);
    EXPECT_EQ(machine_row(end_row), "C") << "the 32nd and 33rd letters land at row 22, column 1";
    EXPECT_EQ(count_calls("find_first \\*.*"), 33);
}

TEST_F(survey_screen, drive_that_cannot_be_read_is_listed_and_walked)
{
    start_on_10_december_1990();
    machine_add_drive(1, {});
    // The drive still exists, so its letter is accepted and listed; it is the search of its root
    // that fails.
    machine_make_unreadable(1);
    machine_queue_text("a\x1b");

    run_survey();

    EXPECT_EQ(machine_row(volumes_row), "Volumes scanned:  A");
    EXPECT_EQ(machine_row(total_row), "    Total amount of data            0.000");
    EXPECT_EQ(count_calls(cursor_call(total_row, figure_end_column - 11)), 1) << "one refresh for the root whose search failed";
}

TEST_F(survey_screen, lack_of_memory_is_reported_and_the_prompt_returns)
{
    start_on_10_december_1990();
    machine_add_drive(4, {directory_entry("A", {directory_entry("B", {file_entry("X", 0x1521, 5000)})}),
                          file_entry("ROOT.TXT", make_packed_date(1990, 12, 10), 3000000)});
    machine_queue_text("d");
    // The space answers the out-of-memory message and the escape ends the run at the prompt that
    // comes back, hence the three snapshots expected below.
    machine_queue_keys(text(" ") + press_escape);
    screens_at_keys.clear();
    machine_set_watcher(snapshot_at_keys);
    machine_limit_memory(3);  // the path, the record and A's node: none for B's

    run_survey();

    ASSERT_EQ(screens_at_keys.size(), 3u);
    std::string paused = screens_at_keys[1];
    // Searched for within the screen instead of compared whole, because the figures counted before
    // memory ran out are on the screen as well.
    EXPECT_NE(paused.find("Drive D could not be surveyed completely: out of memory, press any key."),
              std::string::npos) << paused;
    EXPECT_EQ(machine_row(message_row), "");
    EXPECT_EQ(machine_row(first_bucket_row), "1 day           12/10/90            3.000") << "what was counted stays";
    EXPECT_EQ(machine_row(volumes_row), "Volumes scanned:  D");
}

}  // namespace

namespace {

// One run over drive D, and over C where its letter is typed, with the failure to inject, the exit
// status and what row 25 shows at the end.
struct status_case {
    const char *name;
    const char *failing_first;  // a directory of drive D whose first search fails, or ""
    const char *failing_next;   // one whose find next fails after two entries, or ""
    int memory_blocks;          // blocks before memory runs out; -1 for no limit
    std::string keys;
    bool keys_end;              // the keys then end, as a pipe does; else the run ends with ESC
    int status;
    const char *row_25;
};

class survey_status : public machine_test, public ::testing::WithParamInterface<status_case> {};

const char out_of_memory[] = "Drive D could not be surveyed completely: out of memory, press any key.";

// Drive D holds \A\ with two files and a root file; drive C the usual.
TEST_P(survey_status, exit_status_and_bottom_row)
{
    const status_case &c = GetParam();
    start_on_10_december_1990();
    packed_date today = make_packed_date(1990, 12, 10);
    machine_add_drive(4, {directory_entry("A", {file_entry("a", today, 1), file_entry("b", today, 2)}),
                          file_entry("ROOT", today, 4)});
    if (*c.failing_first)
        machine_fail_first_search(c.failing_first);
    if (*c.failing_next)
        machine_fail_find_next(c.failing_next, 2);
    // Set once the drives are in place, just before the run, so that the limit falls on the
    // survey's own blocks.
    machine_limit_memory(c.memory_blocks);
    machine_queue_text(c.keys);
    if (c.keys_end)
        machine_end_keys();
    else
        machine_queue_keys(press_escape);

    EXPECT_EQ(run_survey(), c.status);

    EXPECT_EQ(machine_row(message_row), c.row_25);
    EXPECT_EQ(machine_row(prompt_row), "") << "no prompt after the run ended";
    EXPECT_EQ(current_drive(), 3);
}

// Status 2 means that some directory was not read in full, and a later drive read whole does not
// bring it back to 0; a rejected letter leaves it at 0. Two blocks cover the path and the record,
// with none for A's node. The message stays on row 25 when input ends at the pause, even if a last
// space was typed there, while a space followed by escape clears it.
INSTANTIATE_TEST_SUITE_P(
    runs, survey_status,
    ::testing::Values(
        status_case{"every_directory_read", "", "", -1, "dc", false, 0, ""},
        status_case{"invalid_drive_is_no_failure", "", "", -1, "q d", false, 0, ""},
        status_case{"first_search_of_a_directory_fails", "\\A\\", "", -1, "d", false, 2, ""},
        status_case{"first_search_of_the_root_fails", "\\", "", -1, "d", false, 2, ""},
        status_case{"find_next_fails_part_way", "", "\\A\\", -1, "d", false, 2, ""},
        status_case{"failure_on_an_earlier_drive_still_counts", "\\A\\", "", -1, "dc", false, 2, ""},
        status_case{"out_of_memory_then_a_key", "", "", 2, "d ", false, 2, ""},
        status_case{"end_of_input_at_the_out_of_memory_pause", "", "", 2, "d", true, 2, out_of_memory},
        status_case{"last_key_at_the_out_of_memory_pause", "", "", 2, "d ", true, 2, out_of_memory},
        status_case{"end_of_input_at_the_prompt", "", "", -1, "d", true, 0, ""}),
    case_name());

}  // namespace
