// directory_walk_test.cpp: the order of searches and refreshes, what each walk counts, and each directory's table.
#include "survey/age_buckets.h"
#include "survey/report_screen.h"
#include "survey/directory_totals.h"
#include "survey/directory_walk.h"
#include "tests/support/case_name.h"
#include "tests/support/machine_test.h"

namespace {

using ::operator<<;  // a row shows as its name

// The searches and refreshes of a walk in order: "F<pattern>" for find
// first, "n" for find next, "R" for each refresh of the figures.
std::string walk_trace()
{
    const std::string refresh = cursor_call(total_row);
    std::string trace;
    for (const std::string &call : machine_log()) {
        std::string step;
        if (call.compare(0, 11, "find_first ") == 0)
            step = "F" + call.substr(11);
        else if (call == "find_next")
            step = "n";
        else if (call.compare(0, refresh.size(), refresh) == 0)
            step = "R";
        else
            continue;
        trace += (trace.empty() ? "" : " ") + step;
    }
    return trace;
}

uint64_t counted_bytes()
{
    uint64_t total = 0;
    for (const age_bucket &row : bucket_table)
        total += row.bytes;
    return total;
}

const packed_date today = make_packed_date(1990, 12, 10);
const packed_date last_year = make_packed_date(1989, 6, 1);

struct walk_case {
    const char *name;
    std::vector<machine_entry> root;
    const char *failing_first;  // directory whose first search fails, or ""
    const char *failing_next;   // directory whose find next fails after two entries, or ""
    const char *trace;
    uint64_t bytes;
    walk_result result;
    int16_t failing_code = dos_path_not_found;  // what the failing first search returns
};

class directory_walk : public machine_test, public ::testing::WithParamInterface<walk_case> {};

TEST_P(directory_walk, searches_refreshes_and_bytes)
{
    const walk_case &c = GetParam();
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    build_bucket_table(current_time());
    machine_add_drive(3, c.root);
    if (*c.failing_first)
        machine_fail_first_search(c.failing_first, c.failing_code);
    if (*c.failing_next)
        machine_fail_find_next(c.failing_next, 2);

    EXPECT_EQ(walk_directory("\\"), c.result);

    EXPECT_EQ(walk_trace(), c.trace);
    EXPECT_EQ(counted_bytes(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    trees, directory_walk,
    ::testing::Values(
        walk_case{"empty_root", {}, "", "", "F\\*.* R", 0, walk_complete},
        walk_case{"subdirectory_of_dots_only", {directory_entry("EMPTY", {})}, "", "",
                  "F\\*.* n F\\EMPTY\\*.* n n R R", 0, walk_complete},
        walk_case{"subdirectory_listed_before_files",
                  {directory_entry("A", {file_entry("a", today, 10)}), file_entry("x", today, 100),
                   directory_entry("B", {file_entry("b", today, 1000)}), file_entry("y", today, 10000)},
                  "", "", "F\\*.* n n n n F\\A\\*.* n n n R F\\B\\*.* n n n R R", 11110, walk_complete},
        walk_case{"depth_first_post_order",
                  {directory_entry("A", {directory_entry("B", {file_entry("b", today, 1)})}),
                   directory_entry("C", {file_entry("c", last_year, 2)})},
                  "", "", "F\\*.* n n F\\A\\*.* n n n F\\A\\B\\*.* n n n R R F\\C\\*.* n n n R R", 3, walk_complete},
        walk_case{"first_search_fails",
                  {directory_entry("A", {file_entry("a", today, 5), directory_entry("Z", {file_entry("z", today, 7)})}),
                   file_entry("x", today, 1)},
                  "\\A\\", "", "F\\*.* n n F\\A\\*.* R R", 1, walk_something_unread},
        walk_case{"search_out_of_memory_stops_the_walk",
                  {directory_entry("A", {file_entry("a", today, 5)}), directory_entry("B", {file_entry("b", today, 7)}),
                   file_entry("x", today, 1)},
                  "\\A\\", "", "F\\*.* n n n F\\A\\*.* R R", 1, walk_out_of_memory, dos_insufficient_memory},
        walk_case{"root_search_fails", {file_entry("x", today, 1)}, "\\", "", "F\\*.* R", 0, walk_something_unread},
        walk_case{"find_next_fails_part_way",
                  {directory_entry("A", {file_entry("a", today, 10)}), file_entry("x", today, 20),
                   file_entry("y", today, 40)},
                  "", "\\", "F\\*.* n n F\\A\\*.* n n n R R", 30, walk_something_unread},
        walk_case{"hidden_system_and_read_only_counted",
                  {file_entry("H", today, 1, attr_hidden), file_entry("S", today, 2, attr_system),
                   file_entry("R", today, 4, attr_read_only),
                   directory_entry("HD", {file_entry("h", today, 8)}, attr_hidden),
                   directory_entry("SD", {file_entry("s", today, 16)}, attr_system),
                   file_entry("LABEL", today, 32, attr_volume_label)},
                  "", "", "F\\*.* n n n n n F\\HD\\*.* n n n R F\\SD\\*.* n n n R R", 31, walk_complete},
        walk_case{"dot_named_directories_walked",
                  {directory_entry(".git", {file_entry("HEAD", today, 64)}), file_entry(".profile", today, 128)},
                  "", "", "F\\*.* n n F\\.git\\*.* n n n R R", 192, walk_complete}),
    case_name());

// ---- Each directory's table, handed on as its walk ends

// "PATH DEPTH ROW:BYTES/FILES... STATE", each directory as its walk ended,
// into the trace the context names; every one of them is on drive C.
std::string walked_trace;

void note_walked(void *context, const walked_directory &directory)
{
    std::string &trace = *(std::string *)context;
    EXPECT_EQ(directory.drive, 3);
    trace += (trace.empty() ? "" : " | ") + std::string(directory.path, directory.length) + " " +
             std::to_string(directory.depth);
    for (int i = 0; i < bucket_count; i++)
        if (directory.table->bytes[i] || directory.table->files[i])
            trace += " " + std::to_string(i) + ":" + std::to_string(directory.table->bytes[i]) + "/" +
                     std::to_string(directory.table->files[i]);
    trace += directory.result == walk_complete ? " ok" : directory.result == walk_something_unread ? " unread"
                                                                                                  : " memory";
}

struct table_case {
    const char *name;
    std::vector<machine_entry> root;
    size_t deepest;
    const char *failing_first;  // directory whose first search fails, or ""
    const char *walked;         // each directory handed on, as note_walked writes it
    int memory_blocks = -1;     // the machine's blocks, -1 for no limit
};

class directory_tables : public machine_test, public ::testing::WithParamInterface<table_case> {
protected:
    void TearDown() override
    {
        keep_directory_tables(0, 0, 0);
        machine_test::TearDown();
    }
};

// The sums are the cases' own arithmetic over the files they declare.
TEST_P(directory_tables, hand_each_directory_its_subtree)
{
    const table_case &c = GetParam();
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    build_bucket_table(current_time());
    machine_add_drive(3, c.root);
    if (*c.failing_first)
        machine_fail_first_search(c.failing_first, dos_access_denied);
    machine_limit_memory(c.memory_blocks);
    walked_trace.clear();
    keep_directory_tables(c.deepest, note_walked, &walked_trace);

    walk_directory("\\");

    EXPECT_EQ(walked_trace, c.walked);
    machine_limit_memory(-1);
    EXPECT_EQ(machine_blocks_in_use(), 0);
}

const packed_date three_years_ago = make_packed_date(1987, 1, 1);

INSTANTIATE_TEST_SUITE_P(
    trees, directory_tables,
    ::testing::Values(
        table_case{"empty_root", {}, 5, "", "\\ 0 ok"},
        table_case{"files_by_age_in_the_root",
                   {file_entry("a", today, 1), file_entry("b", today, 2), file_entry("c", last_year, 4),
                    file_entry("d", three_years_ago, 8), file_entry("empty", last_year, 0)},
                   5, "", "\\ 0 0:3/2 10:4/2 12:8/1 ok"},
        table_case{"children_before_their_parent",
                   {directory_entry("A", {directory_entry("B", {file_entry("b", today, 1)}), file_entry("a", last_year, 2)}),
                    directory_entry("C", {file_entry("c", today, 4)}), file_entry("r", today, 8)},
                   5, "",
                   "\\A\\B\\ 2 0:1/1 ok | \\A\\ 1 0:1/1 10:2/1 ok | \\C\\ 1 0:4/1 ok | \\ 0 0:13/3 10:2/1 ok"},
        table_case{"deeper_than_kept_adds_to_the_deepest_kept",
                   {directory_entry("A", {directory_entry("B", {directory_entry("C", {file_entry("c", today, 1)}),
                                                                file_entry("b", today, 2)}),
                                          file_entry("a", today, 4)}),
                    file_entry("r", today, 8)},
                   1, "", "\\A\\ 1 0:7/3 ok | \\ 0 0:15/4 ok"},
        table_case{"root_alone", {directory_entry("A", {file_entry("a", today, 4)}), file_entry("r", today, 8)}, 0, "",
                   "\\ 0 0:12/2 ok"},
        table_case{"unread_below_marks_every_directory_above",
                   {directory_entry("A", {directory_entry("B", {file_entry("b", today, 1)}), file_entry("a", today, 2)}),
                    directory_entry("C", {file_entry("c", today, 4)})},
                   5, "\\A\\B\\",
                   "\\A\\B\\ 2 unread | \\A\\ 1 0:2/1 unread | \\C\\ 1 0:4/1 ok | \\ 0 0:6/2 unread"},
        // One block for the path, one for the record, then the tables' own:
        // none left, and the walk ends there with nothing handed on.
        table_case{"no_memory_for_the_tables", {file_entry("r", today, 8)}, 5, "", "", 2},
        // Eleven blocks: the path, the record, the tables of eight levels,
        // and each of the levels 0-7 a subdirectory's node; the ninth
        // level's table cannot be had, so the walk stops there, and what
        // was counted above still flows back.
        table_case{"tables_that_cannot_grow_stop_the_walk",
                   {directory_entry("1", {directory_entry("2", {directory_entry("3", {directory_entry("4", {
                       directory_entry("5", {directory_entry("6", {directory_entry("7", {directory_entry("8", {
                           file_entry("f8", today, 1)}), file_entry("f7", today, 2)})})})})})})}),
                    file_entry("r", today, 4)},
                   20, "",
                   "\\1\\2\\3\\4\\5\\6\\7\\ 7 0:2/1 memory | \\1\\2\\3\\4\\5\\6\\ 6 0:2/1 memory | "
                   "\\1\\2\\3\\4\\5\\ 5 0:2/1 memory | \\1\\2\\3\\4\\ 4 0:2/1 memory | "
                   "\\1\\2\\3\\ 3 0:2/1 memory | \\1\\2\\ 2 0:2/1 memory | \\1\\ 1 0:2/1 memory | "
                   "\\ 0 0:6/2 memory",
                   11}),
    case_name());

class walk : public machine_test {};

TEST_F(walk, files_of_today_all_go_to_the_first_row)
{
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    build_bucket_table(current_time());
    machine_add_drive(3, {file_entry("a", today, 3), directory_entry("D", {file_entry("b", today, 4),
                                                                           file_entry("empty", today, 0)})});
    walk_directory("\\");
    EXPECT_EQ(bucket_table[0].bytes, 7u);
    EXPECT_EQ(counted_bytes(), 7u);
}

// Each level's buffer is as long as its path needs: 16 levels of 255-byte
// names, 4,097 characters deep, are walked whole.
TEST_F(walk, deep_tree_of_long_names_is_walked_whole)
{
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    build_bucket_table(current_time());
    std::string name(255, 'n');
    machine_entry deepest = directory_entry(name, {file_entry("deepest", today, 1000)});
    machine_entry level = directory_entry(name, {file_entry("kept", today, 1), deepest});
    for (int depth = 14; depth >= 1; depth--)
        level = directory_entry(name, {level});
    machine_add_drive(3, {level});

    EXPECT_EQ(walk_directory("\\"), walk_complete);

    EXPECT_EQ(counted_bytes(), 1001u);
    EXPECT_EQ(count_calls(cursor_call(total_row)), 17) << "the root and 16 levels, each refreshed once";
}

// Names as long as a record holds, each kept at its own length in the
// list of subdirectories.
TEST_F(walk, names_of_1024_bytes_are_walked)
{
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    build_bucket_table(current_time());
    std::string longest(dos_name_max - 1, 'L'), long_name(1000, 'M');
    machine_add_drive(3, {directory_entry(longest, {directory_entry(long_name, {file_entry(longest, today, 2000)}),
                                                    file_entry(long_name, today, 30)}),
                          directory_entry("S", {file_entry("s", today, 400)})});

    EXPECT_EQ(walk_directory("\\"), walk_complete);

    EXPECT_EQ(counted_bytes(), 2430u);
    EXPECT_EQ(count_calls("find_first \\" + longest + "\\" + long_name + "\\*.*"), 1);
}

// A path to hand down one byte longer than the path the walk starts with
// ("\", a 254-byte name, "\" and the terminator: 257 bytes): the level
// takes a longer one first, and writes nothing past the end of the block
// it holds (the machine faults a block written past its end).
TEST_F(walk, name_one_byte_past_the_first_path_is_walked)
{
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    build_bucket_table(current_time());
    std::string name(254, 'N');
    machine_add_drive(3, {directory_entry(name, {file_entry("f", today, 5)})});

    EXPECT_EQ(walk_directory("\\"), walk_complete);

    EXPECT_EQ(counted_bytes(), 5u);
    EXPECT_EQ(count_calls("find_first \\" + name + "\\*.*"), 1);
}

// One-letter levels: a walk twice as deep holds about twice the memory,
// not four times (one path for all levels, records given back after each
// listing).
TEST_F(walk, memory_grows_with_the_depth_not_its_square)
{
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    build_bucket_table(current_time());
    size_t peaks[2];
    for (int i = 0; i < 2; i++) {
        machine_reset();
        machine_entry level = directory_entry("a", {file_entry("f", today, 1)});
        for (int depth = 2000 << i; depth > 1; depth--)
            level = directory_entry("a", {level});
        machine_add_drive(3, {level});
        EXPECT_EQ(walk_directory("\\"), walk_complete);
        peaks[i] = machine_peak_bytes();
    }
    EXPECT_LT(peaks[1], peaks[0] * 5 / 2) << "2,000 levels: " << peaks[0] << " bytes, 4,000: " << peaks[1];
}

// DOS's heap takes only from its top: a block given back is reused once
// every block taken after it is given back too. There the walk of a tree
// whose paths DOS takes (250 bytes at most) holds no more than it uses:
// no block outlives the blocks taken after it.
TEST_F(walk, on_a_heap_taken_from_its_top_holds_no_more_than_it_uses)
{
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    build_bucket_table(current_time());
    std::string name(60, 'N');
    machine_add_drive(3, {directory_entry("A", {directory_entry(name, {file_entry("f", today, 1)}),
                                                directory_entry("B", {directory_entry(name, {file_entry("f", today, 2)}),
                                                                      directory_entry("C", {})}),
                                                file_entry("a", today, 4)}),
                          directory_entry(name, {directory_entry(name, {directory_entry(name, {})})}),
                          file_entry("r", today, 8)});

    EXPECT_EQ(walk_directory("\\"), walk_complete);

    EXPECT_EQ(counted_bytes(), 15u);
    EXPECT_EQ(machine_peak_stacked_bytes(), machine_peak_bytes());
}

TEST_F(walk, memory_running_out_stops_the_walk_and_gives_everything_back)
{
    machine_set_clock(local_seconds(1990, 12, 10, 12));
    build_bucket_table(current_time());
    machine_add_drive(3, {directory_entry("A", {file_entry("a", today, 10)}), file_entry("x", today, 20),
                          directory_entry("B", {file_entry("b", today, 40)})});
    // The path, the record, and a node for each of A and B.
    for (int blocks = 0; blocks < 4; blocks++) {
        SCOPED_TRACE("blocks " + std::to_string(blocks));
        machine_limit_memory(blocks);
        EXPECT_EQ(walk_directory("\\"), walk_out_of_memory);
        EXPECT_EQ(machine_blocks_in_use(), 0);
    }
    machine_limit_memory(-1);
    EXPECT_EQ(walk_directory("\\"), walk_complete);
}

}  // namespace
