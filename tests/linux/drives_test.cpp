// drives_test.cpp: the drive table, its starting drive and its valid letters, each case in a child process.
#include "dosapi/dosapi.h"
#include "dosapi/host.h"
#include "tests/support/case_name.h"
#include "tests/support/process.h"
#include "tests/support/search_codes.h"
#include "tests/support/survey_scenarios.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

struct drive_case {
    const char *name;
    const char *drives;        // OSTREL_DRIVES, {} for the test's directory; 0 for the mount table
    const char *working;       // the working directory, below the test's directory unless absolute
    const char *current_valid; // "current=X valid=LETTERS", after what the setting's directories not there gave
};

// Tells the starting drive, then every letter that select_drive accepts. A
// letter is valid when it becomes current and its root can be listed, if
// only to its end (an invalid letter that was current already stays
// current, but its search fails).
[[noreturn]] void tell_drives(const char *drives, const std::string &working)
{
    host_name_program("ostrel");
    if (drives)
        set_drives(drives);
    else
        unsetenv("OSTREL_DRIVES");
    if (chdir(working.c_str()) != 0)
        exit(2);
    std::string told = "current=";
    told += (char)(64 + current_drive());
    told += " valid=";
    for (uint16_t drive = 1; drive <= 26; drive++) {
        select_drive(drive);
        find_record record;
        int16_t found = find_first("\\*.*", every_entry, &record);
        if (current_drive() == drive && (found == 0 || found == dos_no_more_files))
            told += (char)(64 + drive);
    }
    fprintf(stderr, "%s", told.c_str());
    exit(0);
}

class drive_table : public ::testing::TestWithParam<drive_case> {
protected:
    void SetUp() override
    {
        tree = make_temp_tree();
        make_directory(tree + "/c/d/e/deeper");
        make_directory(tree + "/c/d/e/deep");
        make_directory(tree + "/elsewhere");
        make_file(tree + "/c/d/e/file", 1, local_noon(1990, 12, 10));
    }
    void TearDown() override { remove_tree(tree); }
    std::string tree;
};

TEST_P(drive_table, starting_drive_and_valid_letters)
{
    const drive_case &c = GetParam();
    std::string drives = with_tree(c.drives ? c.drives : "", tree);
    std::string working = c.working[0] == '/' ? c.working : tree + "/" + c.working;
    EXPECT_TRUE(exited_telling(run_in_child([&] { tell_drives(c.drives ? drives.c_str() : 0, working); }),
                               std::string("^") + c.current_valid));
}

INSTANTIATE_TEST_SUITE_P(
    tables, drive_table,
    ::testing::Values(
        drive_case{"deepest_drive_holding_the_working_directory", "C={}/c:D={}/c/d:e={}/c/d/e", "c/d/e/deeper",
                   "current=E valid=CDE$"},
        drive_case{"working_directory_is_a_drive_root", "C={}/c:D={}/c/d", "c/d", "current=D valid=CD$"},
        drive_case{"no_drive_holds_it_so_the_first_valid_one_starts", "Z={}/c:D={}/c/d", "elsewhere",
                   "current=D valid=DZ$"},
        drive_case{"c_missing_so_the_first_valid_one_starts", "C={}/missing:E={}/c:D={}/c/d", "elsewhere",
                   "ostrel: OSTREL_DRIVES: no drive C: '.*/missing': No such file or directory\ncurrent=D valid=DE$"},
        drive_case{"c_naming_a_file_is_not_valid", "C={}/c/d/e/file:D={}/c/d", "elsewhere",
                   "ostrel: OSTREL_DRIVES: no drive C: '.*/c/d/e/file': Not a directory\ncurrent=D valid=D$"},
        drive_case{"name_sharing_a_prefix_does_not_hold_it", "C={}/c/d/e:D={}/c/d/e/deep", "c/d/e/deeper",
                   "current=C valid=CD$"},
        drive_case{"missing_directory_makes_its_letter_invalid", "C={}/c:D={}/missing", "c",
                   "ostrel: OSTREL_DRIVES: no drive D: '.*/missing': No such file or directory\ncurrent=C valid=C$"},
        drive_case{"relative_directory_from_the_working_directory", "C=.:D=d", "c", "current=C valid=CD$"},
        drive_case{"mount_table_gives_root_as_c", 0, "/", "current=C valid=C"}),
    case_name());

struct named_program_case {
    const char *name;
    const char *program;  // as its command line names it
    const char *drives;   // OSTREL_DRIVES
    const char *said;     // standard error, as a pattern
};

// Both programs link the backend: its refusals and messages begin with the
// name the program gave, never with another program's.
[[noreturn]] void read_drives_as(const char *program, const char *drives)
{
    host_name_program(program);
    setenv("OSTREL_DRIVES", drives, 1);
    current_drive();
    exit(0);
}

class named_program : public ::testing::TestWithParam<named_program_case> {};

TEST_P(named_program, heads_the_backend_messages)
{
    const named_program_case &c = GetParam();
    EXPECT_EXIT(read_drives_as(c.program, c.drives), ::testing::ExitedWithCode(1), c.said);
}

INSTANTIATE_TEST_SUITE_P(
    programs, named_program,
    ::testing::Values(named_program_case{"ostrel_refuses_a_setting", "ostrel", "C/tmp",
                                         "^ostrel: OSTREL_DRIVES: \"C/tmp\" is not LETTER=DIRECTORY\n"
                                         "ostrel: try 'ostrel --help' for more information\n$"},
                      named_program_case{"wendok_refuses_a_setting", "wendok", "C/tmp",
                                         "^wendok: OSTREL_DRIVES: \"C/tmp\" is not LETTER=DIRECTORY\n"
                                         "wendok: try 'wendok --help' for more information\n$"}),
    case_name());

}  // namespace
