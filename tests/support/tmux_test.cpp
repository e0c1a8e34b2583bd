// tmux_test.cpp: a tmux server of the test's own, a pane on a script, and what it shows.
#include "tests/support/tmux_test.h"

#include "tests/support/ostrel_run.h"
#include "tests/support/process.h"
#include "tests/support/trees.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

// Runs tmux as a series of short client commands against one server whose socket lies in the
// test's own directory. The helpers that reach the pane go through tmux(), which waits for that
// client to end and returns what it printed. start must come before keys, screen or cursor. A
// client may return before the pane's program has reacted, so results are awaited through
// wait_for.
static const char *const tmux_path = "/usr/bin/tmux";

void tmux_test::SetUp()
{
    if (access(tmux_path, X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed";
    work = make_temp_tree();
}

void tmux_test::TearDown()
{
    // Empty when SetUp skipped: GoogleTest still calls TearDown, and there is no server to stop or
    // tree to remove.
    if (work.empty())
        return;
    tmux({"kill-server"});
    remove_tree(work);
}

std::string tmux_test::tmux(const std::vector<std::string> &arguments)
{
    // -S keeps this server apart from a user's own, and -f /dev/null leaves out the user's tmux
    // configuration.
    std::vector<std::string> command = {tmux_path, "-S", work + "/tmux.socket", "-f", "/dev/null"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    process_setup setup;
    setup.directory = work;
    // The shell a pane runs keeps no history: bash writes one into HOME
    // when the server's end hangs it up, racing the tree's removal.
    return run_process(command, {"PATH=/usr/bin:/bin:/usr/sbin:/sbin", "HOME=" + work, "HISTFILE="}, "", setup).output;
}

void tmux_test::start(int columns, int rows, const std::string &script)
{
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before sh opens it.
    std::ofstream(work + "/run.sh") << script;
    tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "sh " + work + "/run.sh"});
}

std::string tmux_test::ostrel_command(const std::string &drives)
{
    std::string command = "env";
    for (const std::string &setting : ostrel_environment(drives))
        command += " '" + setting + "'";
    return command + " " + ostrel_binary;
}

std::string tmux_test::screen(void)
{
    return tmux({"capture-pane", "-p"});
}

std::string tmux_test::screen_row(int number)
{
    std::stringstream rows(screen());
    std::string row;
    for (int at = 1; at <= number && std::getline(rows, row); at++)
        ;
    return row;
}

std::string tmux_test::cursor(void)
{
    // Row first, both counted from 0, where screen_row counts from 1: the top left corner is 0,0.
    return tmux({"display-message", "-p", "#{cursor_y},#{cursor_x}"});
}

void tmux_test::keys(const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        tmux({"send-keys", name});
}

void tmux_test::resize(int columns, int rows)
{
    tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

bool tmux_test::wait_for(const std::function<bool()> &condition)
{
    // 500 pauses of 20 ms make ten seconds; the time the condition itself takes comes on top.
    for (int tries = 0; tries < 500; tries++) {
        if (condition())
            return true;
        usleep(20000);
    }
    return false;
}

bool tmux_test::wait_for_text(const std::string &text)
{
    return wait_for([&] { return screen().find(text) != std::string::npos; });
}

std::string tmux_test::file(const std::string &name)
{
    std::stringstream text;
    text << std::ifstream(work + "/" + name).rdbuf();
    return text.str();
}

bool tmux_test::wait_for_file(const std::string &name)
{
    // Tells only that the name exists: its writer may not have finished.
    return wait_for([&] { return access((work + "/" + name).c_str(), F_OK) == 0; });
}
