// dosbox_test.cpp: OSTREL.COM and WENDOK.COM in DOSBox against the Linux programs, and the runtime's division there.
#include "tests/dos/dosbox_session.h"

#include "tests/dos/division_cases.h"
#include "tests/support/case_name.h"
#include "tests/support/local_time.h"
#include "tests/support/ostrel_run.h"
#include "tests/support/rotation_rows.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

namespace {

using ::operator<<;  // a row shows as its name

const std::string programs = DOS_PROGRAMS, floppy_image = DOS_FLOPPY_IMAGE, test_programs = DOS_TEST_PROGRAMS;

// The session's directory goes with the test, failed or not, unless
// OSTREL_KEEP_DOSBOX is set: then a failed one stays for a look.
struct session_scope {
    dosbox_session &session;
    ~session_scope()
    {
        if (::testing::Test::HasFailure() && getenv("OSTREL_KEEP_DOSBOX"))
            printf("DOSBox session kept in %s\n", session.directory.c_str());
        else
            remove_session(session);
    }
};

std::string two_digits(size_t i)
{
    return std::string(1, (char)('0' + i / 10 % 10)) + (char)('0' + i % 10);
}

// Each row is run twice: as it is, and with SPOILER.COM filling what
// neither DOS nor the BIOS promises to keep with junk at every interrupt.
TEST(wendok_in_dosbox, every_row_equals_the_linux_program_byte_for_byte)
{
    dosbox_session session = make_session({programs + "/WENDOK.COM", test_programs + "/SPOILER.COM"});
    session_scope scope{session};
    session.batch.push_back("MOUNT W " + session.directory + "/w");
    for (size_t i = 0; i < rows.size(); i++) {
        std::string directory = session.directory + "/w/r" + two_digits(i);
        make_directory(directory);
        for (const working_entry &entry : rows[i].entries)
            std::ofstream(directory + "/" + entry.name, std::ios::binary) << entry.bytes;
        session.batch.push_back("W:");
        session.batch.push_back("CD \\R" + two_digits(i));
        session.batch.push_back("P:\\WENDOK.COM >P:\\W" + two_digits(i) + ".OUT");
        note_status(session, "W" + two_digits(i) + ".ST");
        session.batch.push_back("P:\\SPOILER.COM ON");
        session.batch.push_back("P:\\WENDOK.COM >P:\\V" + two_digits(i) + ".OUT");
        note_status(session, "V" + two_digits(i) + ".ST");
        session.batch.push_back("P:\\SPOILER.COM OFF");
        session.batch.push_back("P:");
    }
    std::string log;
    ASSERT_TRUE(run_session(session, "UTC0", time(0), &log)) << log;

    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(rows[i].name);
        process_setup setup;
        setup.directory = session.directory + "/w/r" + two_digits(i);
        process_result linux_run = run_process({WENDOK_BINARY}, {}, "", setup);
        std::string dos_output = session_file(session, "W" + two_digits(i) + ".OUT");
        EXPECT_EQ(dos_output, linux_run.output);
        EXPECT_EQ(dos_output, with_crlf(rows[i].expected));
        EXPECT_EQ(noted_status(session, "W" + two_digits(i) + ".ST"), linux_run.status);
        EXPECT_EQ(linux_run.status, rows[i].status);
        EXPECT_EQ(session_file(session, "V" + two_digits(i) + ".OUT"), linux_run.output) << "spoiled";
        EXPECT_EQ(noted_status(session, "V" + two_digits(i) + ".ST"), linux_run.status) << "spoiled";
    }
}

// One Ostrel run: files dated at local noon under drives as OSTREL_DRIVES
// names them, with {} for the case's directory; `directories` are empty
// directories of the tree, and `not_reached` those files the DOS walk
// never gets to because memory runs out before them. With `loadfix_kb`,
// LOADFIX holds that much memory below the program during its run, so that
// DOS gives it a smaller block; with `spoiled_registers`, SPOILER.COM fills
// what neither DOS nor the BIOS promises to keep with junk at every
// interrupt of the run. `linux_settings` are more of build/ostrel's
// environment, such as OSTREL_MEMORY_BLOCKS to run out where DOS does.
struct dos_survey_case {
    std::string name;
    std::vector<tree_file> files;
    std::string drives;
    std::string keys;
    std::vector<std::string> directories;
    std::vector<std::string> not_reached;
    int loadfix_kb = 0;
    bool spoiled_registers = false;
    std::vector<std::string> linux_settings = {};
};

// The 25 rows of a screen dump as pipe mode writes them: trailing blanks
// removed, a line feed after each.
std::string dump_text(const std::string &dump)
{
    std::string text;
    for (size_t row = 0; row < 25 && dump.size() == 4000; row++) {
        std::string line;
        for (size_t column = 0; column < 80; column++)
            line += dump[row * 160 + column * 2];
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

bool all_grey_on_black(const std::string &dump)
{
    for (size_t i = 1; i < dump.size(); i += 2)
        if (dump[i] != 0x07)
            return false;
    return true;
}

// To the console, which takes ESC sequences as commands, each control byte
// of the base name shows as "?"; to a file the rows above keep them.
TEST(wendok_in_dosbox, control_bytes_of_the_name_show_as_question_marks_on_the_console)
{
    dosbox_session session = make_session({programs + "/WENDOK.COM", test_programs + "/SCRDUMP.COM"});
    session_scope scope{session};
    put_session_file(session, "ORVK.TDX", rotation_file(crafted, 4, 4, 12));
    session.batch = {"CLS", "P:\\WENDOK.COM", "P:\\SCRDUMP.COM >P:\\S.BIN"};
    std::string log;
    ASSERT_TRUE(run_session(session, "UTC0", time(0), &log)) << log;
    std::string screen = dump_text(session_file(session, "S.BIN"));
    EXPECT_NE(screen.find("\nCurrently using tape set SRV?]0;pwned??1_B\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\nSRV?]0;pwned??1_D\n"), std::string::npos) << screen;
}

// The screens KEYSHOT.COM kept, one at each key read, as dump_text gives them.
std::vector<std::string> key_screens(const std::string &shots)
{
    std::vector<std::string> screens;
    for (size_t at = 0; at + 4000 <= shots.size(); at += 4000)
        screens.push_back(dump_text(shots.substr(at, 4000)));
    return screens;
}

// Row `row` (from 1) of a screen as dump_text gives it.
std::string screen_row(const std::string &screen, int row)
{
    size_t at = 0;
    for (int i = 1; i < row && at != std::string::npos; i++)
        at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
}

// Every case in one DOSBox session, the host in `zone` and DOS's TZ set to
// `dos_zone`, the same zone in other words (left unset when 0); then each
// screen against build/ostrel's in pipe mode over the same tree at the
// same clock and zone. The screens at each key read of each case go to
// `screens_at_keys` when given, and the screens DOS ended with to
// `screens_at_end`.
void expect_linux_screens(const std::vector<dos_survey_case> &cases, const std::string &zone, const char *dos_zone,
                          int64_t clock, bool compare_status = true,
                          std::vector<std::vector<std::string>> *screens_at_keys = 0,
                          std::vector<std::string> *screens_at_end = 0)
{
    dosbox_session session = make_session({programs + "/OSTREL.COM", test_programs + "/SCRDUMP.COM",
                                           test_programs + "/KEYSHOT.COM", test_programs + "/SPOILER.COM"});
    session_scope scope{session};
    session.batch.push_back("P:\\KEYSHOT.COM");
    if (dos_zone)
        session.batch.push_back(std::string("SET TZ=") + dos_zone);
    std::vector<std::string> mounted;
    for (size_t i = 0; i < cases.size(); i++) {
        const dos_survey_case &c = cases[i];
        std::string tree = session.directory + "/t" + two_digits(i);
        make_directory(tree + "/c");
        make_directory(tree + "/d");
        for (const tree_file &file : c.files)
            make_file(tree + "/" + file.path, file.size,
                      local_instant(zone.c_str(), file.year, file.month, file.day, 12, 0));
        for (const std::string &directory : c.directories)
            make_directory(tree + "/" + directory);
        for (const std::string &letter : mounted)
            session.batch.push_back("MOUNT -u " + letter);
        mounted.clear();
        for (const drive_item &item : drive_items(with_tree(c.drives, tree))) {
            std::string letter(1, item.letter);
            if (access(item.directory.c_str(), F_OK) == 0) {
                session.batch.push_back("MOUNT " + letter + " " + item.directory);
                mounted.push_back(letter);
            }
        }
        put_session_file(session, "K" + two_digits(i) + ".KEY", c.keys);
        if (c.loadfix_kb)
            session.batch.push_back("LOADFIX -" + std::to_string(c.loadfix_kb) + " >NUL");
        if (c.spoiled_registers)
            session.batch.push_back("P:\\SPOILER.COM ON");
        session.batch.push_back("P:\\OSTREL.COM <P:\\K" + two_digits(i) + ".KEY");
        note_status(session, "E" + two_digits(i) + ".ST");
        if (c.spoiled_registers)
            session.batch.push_back("P:\\SPOILER.COM OFF");
        if (c.loadfix_kb)
            session.batch.push_back("LOADFIX -f >NUL");
        session.batch.push_back("P:\\SCRDUMP.COM >P:\\S" + two_digits(i) + ".BIN");
        session.batch.push_back("P:\\KEYSHOT.COM >P:\\H" + two_digits(i) + ".BIN");
    }
    std::string log;
    ASSERT_TRUE(run_session(session, zone, clock, &log)) << log;

    for (size_t i = 0; i < cases.size(); i++) {
        const dos_survey_case &c = cases[i];
        SCOPED_TRACE(c.name);
        std::string tree = session.directory + "/t" + two_digits(i);
        for (const std::string &path : c.not_reached)
            remove((tree + "/" + path).c_str());
        process_result linux_run = run_ostrel_with({}, ostrel_environment(with_tree(c.drives, tree), c.linux_settings, clock, zone), c.keys);
        std::string dump = session_file(session, "S" + two_digits(i) + ".BIN");
        EXPECT_EQ(dump_text(dump), linux_run.output);
        EXPECT_TRUE(all_grey_on_black(dump));
        if (compare_status) {
            EXPECT_EQ(noted_status(session, "E" + two_digits(i) + ".ST"), linux_run.status);
        }
        std::string shots = session_file(session, "H" + two_digits(i) + ".BIN");
        EXPECT_TRUE(all_grey_on_black(shots));
        if (screens_at_keys)
            screens_at_keys->push_back(key_screens(shots));
        if (screens_at_end)
            screens_at_end->push_back(dump_text(dump));
    }
}

// DOSBox gives a host file dated before 1980 some other date, so such a
// file moves to 1985, still in the last row: the tree of a file in every
// row keeps a file in every row.
std::vector<dos_survey_case> shared_scenario_cases(void)
{
    std::vector<dos_survey_case> cases;
    for (const survey_scenario &s : survey_scenarios) {
        dos_survey_case c{s.name, s.files, s.drives, s.keys, {}, {}};
        for (tree_file &file : c.files)
            if (file.year < 1980)
                file = tree_file{file.path, file.size, 1985, 7, 4};
        cases.push_back(c);
    }
    return cases;
}

TEST(ostrel_in_dosbox, shared_scenarios_equal_the_linux_screen)
{
    expect_linux_screens(shared_scenario_cases(), scenario_zone, scenario_zone, test_clock());
}

// The compiled code keeps 32-bit values in registers, and DOS and the BIOS
// keep at most their 16-bit halves: with the rest spoiled at every INT 21h
// and INT 10h (TZ read through FS among them), the screens stay the same.
TEST(ostrel_in_dosbox, registers_spoiled_at_every_interrupt_change_nothing)
{
    std::vector<dos_survey_case> cases = shared_scenario_cases();
    for (dos_survey_case &c : cases)
        c.spoiled_registers = true;
    expect_linux_screens(cases, scenario_zone, scenario_zone, test_clock());
}

const std::vector<tree_file> two_drive_tree = {
    {"c/COMMAND.COM", 37000, 1990, 6, 1},
    {"c/DOS/EDIT.COM", 413, 1988, 3, 2},
    {"d/REPORTS/DEC.TXT", 20000, 1990, 12, 1},
    {"d/REPORTS/NOV.TXT", 120000, 1990, 11, 20}};

// The pause for E shows its message on row 25 and nothing on row 23.
TEST(ostrel_in_dosbox, two_drives_and_an_invalid_letter_between_them)
{
    std::vector<std::vector<std::string>> screens;
    expect_linux_screens({{"c_then_invalid_e_then_d", two_drive_tree, "C={}/c:D={}/d", "ce d\x1b", {}, {}}},
                         scenario_zone, scenario_zone, test_clock(), true, &screens);
    ASSERT_EQ(screens.size(), 1u);
    ASSERT_EQ(screens[0].size(), 5u);  // c, e, the key at the pause, d, ESC
    EXPECT_EQ(screen_row(screens[0][2], 25), "Drive E is not valid, press any key to continue.");
    EXPECT_EQ(screen_row(screens[0][2], 23), "");
    EXPECT_EQ(screen_row(screens[0][3], 25), "");
    EXPECT_EQ(screen_row(screens[0][3], 23),
              "Enter the drive letter of the next volume to be scanned, or ESC to end.");
}

// A chain of directories 24 deep, and at its end one directory with more
// subdirectories than the heap holds entries: the walk stops in its listing,
// so the file inside one of them is never counted on DOS. (DOSBox refuses
// search patterns from about 85 characters on, so the names are short.)
dos_survey_case out_of_memory_case(void)
{
    dos_survey_case c{"deep_and_wide_tree_runs_out_of_memory", two_drive_tree, "C={}/c", "c\x1b\x1b", {}, {}};
    const std::string path = "c/A/B/C/D/E/F/G/H/I/J/K/L/M/N/O/P/Q/R/S/T/U/V/W/X";
    c.files.push_back({"c/A/B/C/D/E/F/G/H/I/J/K/L/M/N/O/P/Q/R/S/T/U/V/W/X/DEEP.TXT", 5000000, 1990, 12, 9});
    for (int i = 0; i < 4000; i++)
        c.directories.push_back(path + "/WIDE/D" + std::to_string(i));
    c.files.push_back({"c/A/B/C/D/E/F/G/H/I/J/K/L/M/N/O/P/Q/R/S/T/U/V/W/X/WIDE/D7/LATE.TXT", 7000000, 1990, 12, 9});
    c.not_reached.push_back(path + "/WIDE/D7/LATE.TXT");
    return c;
}

// 1,500 subdirectories in one directory fit in the heap: every one is walked.
dos_survey_case wide_directory_case(void)
{
    dos_survey_case c{"wide_directory_within_the_heap", two_drive_tree, "C={}/c", "c\x1b", {}, {}};
    for (int i = 0; i < 1500; i++)
        c.directories.push_back("c/WIDE/D" + std::to_string(i));
    c.files.push_back({"c/WIDE/D1499/LAST.TXT", 3000000, 1990, 12, 9});
    return c;
}

// The same 1,500 subdirectories in the block of about 34 KB that DOS gives
// while LOADFIX holds the rest of memory (KEYSHOT.COM resident below it):
// the heap is what the block holds past the program and its stack, about
// 13 KB, so the walk stops in the listing instead of going on past the block.
dos_survey_case wide_directory_in_a_small_block_case(void)
{
    dos_survey_case c = wide_directory_case();
    c.name = "wide_directory_beyond_a_small_block";
    c.keys = "c\x1b\x1b";
    c.loadfix_kb = 566;
    c.not_reached.push_back("c/WIDE/D1499/LAST.TXT");
    return c;
}

// The figures leave out what the walk never reached, so the Linux screen
// of the same tree without it is the one DOS shows; the message on row 25
// waits for a key (ESC) over those figures, and the next ESC ends the run.
TEST(ostrel_in_dosbox, a_tree_larger_than_the_heap_stops_the_walk)
{
    std::vector<std::vector<std::string>> screens;
    expect_linux_screens({wide_directory_case(), out_of_memory_case(), wide_directory_in_a_small_block_case()},
                         scenario_zone, scenario_zone, test_clock(), false, &screens);
    ASSERT_EQ(screens.size(), 3u);
    ASSERT_EQ(screens[0].size(), 2u);  // c, ESC: no pause
    const std::string message = "Drive C could not be surveyed completely: out of memory, press any key.";
    for (size_t i = 1; i < screens.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(screens[i].size(), 3u);  // c, ESC at the pause, ESC
        EXPECT_EQ(screen_row(screens[i][1], 25), message);
        EXPECT_EQ(screen_row(screens[i][1], 23), "");
        EXPECT_EQ(screen_row(screens[i][1], 19), screen_row(screens[i][2], 19));  // the total as it ends
        EXPECT_EQ(screen_row(screens[i][2], 25), "");
    }
}

// A root with more subdirectories than the heap holds entries: the walk
// stops in the root's listing before anything is counted, on DOS as on
// Linux when its memory runs out at the first subdirectory (after the
// walk's path and the root's record). Piped keys that end at the pause
// leave the message on row 25, whether the pause read their end or their
// last key.
TEST(ostrel_in_dosbox, keys_that_end_at_the_out_of_memory_pause_leave_its_message)
{
    std::vector<dos_survey_case> cases;
    for (const char *keys : {"c", "c\x1b"}) {
        dos_survey_case c{keys[1] ? "escape_at_the_pause_then_the_end" : "the_end_at_the_pause",
                          {{"c/D7/LATE.TXT", 7000000, 1990, 12, 9}}, "C={}/c", keys, {}, {}};
        for (int i = 0; i < 6000; i++)
            c.directories.push_back("c/D" + std::to_string(i));
        c.linux_settings = {"OSTREL_MEMORY_BLOCKS=2"};
        cases.push_back(c);
    }
    std::vector<std::vector<std::string>> screens;
    std::vector<std::string> ends;
    expect_linux_screens(cases, scenario_zone, scenario_zone, test_clock(), true, &screens, &ends);
    ASSERT_EQ(ends.size(), 2u);
    for (size_t i = 0; i < ends.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(screens[i].size(), cases[i].keys.size());  // the end is told without a read
        EXPECT_EQ(screen_row(ends[i], 25), "Drive C could not be surveyed completely: out of memory, press any key.");
        EXPECT_EQ(screen_row(ends[i], 19), "    Total amount of data            0.000");
    }
}

struct daylight_case {
    const char *name;
    const char *zone;      // for the host
    const char *dos_zone;  // the same zone as DOS is told it
    int year, month, day;  // the clock at 00:30 local of this day, in daylight saving
};

class daylight_saving_in_dosbox : public ::testing::TestWithParam<daylight_case> {};

// 00:30 in daylight saving: 180 and 270 days back lie in standard time,
// where the same instant is 23:30 of the day before, so those cutoffs fall
// a day earlier than they would without daylight saving. Files lie on both
// sides of them.
TEST_P(daylight_saving_in_dosbox, cutoffs_equal_the_linux_screen)
{
    const daylight_case &z = GetParam();
    int64_t clock = local_instant(z.zone, z.year, z.month, z.day, 0, 30);
    std::vector<tree_file> files;
    static const struct {
        const char *path;
        int back;
    } days_back[] = {{"c/f0", 0},     {"c/f179", 179}, {"c/f180", 180}, {"c/f181", 181},
                     {"c/f269", 269}, {"c/f270", 270}, {"c/f271", 271}, {"c/f800", 800}};
    for (const auto &[path, back] : days_back) {
        time_t noon = (time_t)(clock - (int64_t)back * 86400 + 11 * 3600);
        struct tm local;
        setenv("TZ", z.zone, 1);
        tzset();
        localtime_r(&noon, &local);
        files.push_back({path, 1000000ull * (1 + back % 7), local.tm_year + 1900, local.tm_mon + 1,
                         local.tm_mday});
    }
    expect_linux_screens({{z.name, files, "C={}/c", "c\x1b", {}, {}}}, z.zone, z.dos_zone, clock);
}

INSTANTIATE_TEST_SUITE_P(
    zones, daylight_saving_in_dosbox,
    ::testing::Values(
        daylight_case{"us_rules_of_1990", "EST5EDT,M4.1.0,M10.5.0", "EST5EDT,M4.1.0,M10.5.0", 1995, 7, 15},
        daylight_case{"east_of_utc", "CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3", 2024, 7, 15},
        daylight_case{"southern_across_the_new_year", "AEST-10AEDT,M10.1.0,M4.1.0/3", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                      2025, 1, 15},
        daylight_case{"names_alone_take_the_usual_rules", "EST5EDT,M3.2.0,M11.1.0", "EST5EDT", 2024, 7, 15},
        daylight_case{"julian_days_and_an_offset_for_daylight_saving", "EST5EDT4,J91/2,J300/2",
                      "EST+5EDT+4,J91/2:00,J300/02:00:00", 1995, 7, 15}),
    case_name());

TEST(ostrel_in_dosbox, without_tz_the_clock_is_utc)
{
    expect_linux_screens({{"utc", two_drive_tree, "C={}/c:D={}/d", "dc\x1b", {}, {}}}, "UTC0", 0,
                         local_instant("UTC0", 1990, 12, 10, 12, 0));
}

// Refusals at start, before anything is drawn or read. DOS 1 has neither
// handles nor INT 21h 4Ch: the program ends at once, writing nothing, with
// status 0 (INT 20h). In a block too small for the program, its .bss and its
// stack, while LOADFIX holds the rest of memory, it says so on standard
// output and ends with status 1. `set_up` and `undo` are the batch lines
// around the run.
struct refusal_case {
    std::string name;
    std::string program;
    std::string set_up, undo;
    std::string output;
    int status;
};

const std::vector<refusal_case> refusal_cases = {
    {"ostrel_on_dos_1", "OSTREL.COM", "VER SET 1 0", "VER SET 5 0", "", 0},
    {"wendok_on_dos_1", "WENDOK.COM", "VER SET 1 0", "VER SET 5 0", "", 0},
    // A block of about 12.7 KB: the image and .bss fit, not the stack's 10 KB beside them.
    {"ostrel_in_13_kb", "OSTREL.COM", "LOADFIX -620 >NUL", "LOADFIX -f >NUL", "Not enough memory.\r\n", 1},
    // About 9 KB, where Wendok needs over 13 KB.
    {"wendok_in_9_kb", "WENDOK.COM", "LOADFIX -624 >NUL", "LOADFIX -f >NUL", "Not enough memory.\r\n", 1},
};

// Every case in one session; the screen shows what was there before them all.
TEST(start_up_in_dosbox, refusals_end_the_program_before_it_starts)
{
    dosbox_session session = make_session({programs + "/OSTREL.COM", programs + "/WENDOK.COM",
                                           test_programs + "/SCRDUMP.COM"});
    session_scope scope{session};
    put_session_file(session, "K.KEY", "c\x1b");
    put_session_file(session, "ORVK.TDX", rows[0].entries[0].bytes);
    session.batch = {"ECHO before"};
    for (size_t i = 0; i < refusal_cases.size(); i++) {
        const refusal_case &c = refusal_cases[i];
        session.batch.push_back(c.set_up);
        session.batch.push_back("P:\\" + c.program + " <P:\\K.KEY >P:\\R" + two_digits(i) + ".OUT");
        note_status(session, "R" + two_digits(i) + ".ST");
        session.batch.push_back(c.undo);
    }
    session.batch.push_back("P:\\SCRDUMP.COM >P:\\S.BIN");
    std::string log;
    ASSERT_TRUE(run_session(session, "UTC0", time(0), &log)) << log;
    for (size_t i = 0; i < refusal_cases.size(); i++) {
        SCOPED_TRACE(refusal_cases[i].name);
        EXPECT_EQ(session_file(session, "R" + two_digits(i) + ".OUT"), refusal_cases[i].output);
        EXPECT_EQ(noted_status(session, "R" + two_digits(i) + ".ST"), refusal_cases[i].status);
    }
    std::string screen = dump_text(session_file(session, "S.BIN"));
    EXPECT_NE(screen.find("before"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Ostrel"), std::string::npos) << screen;
}

// The floppy image is drive A: it holds both programs as built, and a
// README.TXT in CR LF lines that gives their sizes.
TEST(floppy_in_dosbox, drive_a_holds_the_programs_and_their_readme)
{
    dosbox_session session = make_session({floppy_image});
    session_scope scope{session};
    make_directory(session.directory + "/p/out");
    session.batch = {"IMGMOUNT A " + session.directory + "/p/ostrel.img -t floppy", "COPY A:\\*.* P:\\OUT"};
    std::string log;
    ASSERT_TRUE(run_session(session, "UTC0", time(0), &log)) << log;
    for (const char *name : {"OSTREL.COM", "WENDOK.COM"}) {
        std::string bytes = session_file(session, std::string("out/") + name);
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(bytes == file_bytes(programs + "/" + name)) << name << " differs from the one built";
    }
    std::string readme = session_file(session, "out/README.TXT");
    ASSERT_FALSE(readme.empty());
    for (size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1))
        EXPECT_EQ(readme[at - 1], '\r') << "a line feed without carriage return at " << at;
    for (const char *name : {"OSTREL.COM", "WENDOK.COM"}) {
        std::string size = std::to_string(file_bytes(programs + "/" + name).size());
        EXPECT_NE(readme.find(std::string(name) + "   " + size + " bytes"), std::string::npos) << readme;
    }
    EXPECT_NE(readme.find("386 or later"), std::string::npos) << readme;
}

// The helpers g++ calls for 64-bit division, run on DOS, against the host's operators.
TEST(runtime_in_dosbox, division_equals_the_host)
{
    dosbox_session session = make_session({test_programs + "/DIVCHECK.COM"});
    session_scope scope{session};
    session.batch.push_back("P:\\DIVCHECK.COM >P:\\DIV.OUT");
    std::string log;
    ASSERT_TRUE(run_session(session, "UTC0", time(0), &log)) << log;
    std::string expected;
    for (const division_case &c : division_cases) {
        int64_t n = (int64_t)c.dividend, d = (int64_t)c.divisor;
        char line[80];
        if (d == -1 && n == INT64_MIN) {
            snprintf(line, sizeof line, "%016llx %016llx - -\r\n", (unsigned long long)(c.dividend / c.divisor),
                     (unsigned long long)(c.dividend % c.divisor));
        } else {
            snprintf(line, sizeof line, "%016llx %016llx %016llx %016llx\r\n",
                     (unsigned long long)(c.dividend / c.divisor), (unsigned long long)(c.dividend % c.divisor),
                     (unsigned long long)(n / d), (unsigned long long)(n % d));
        }
        expected += line;
    }
    EXPECT_EQ(session_file(session, "DIV.OUT"), expected);
}

}  // namespace
