// tmux_test.h: a test that drives a real terminal: its own tmux server in its own directory, a pane started on a script, keys sent and the screen read.
#ifndef TESTS_SUPPORT_TMUX_TEST_H
#define TESTS_SUPPORT_TMUX_TEST_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class tmux_test : public ::testing::Test {
  protected:
    // The test's directory made; skipped when tmux is not installed.
    void SetUp() override;
    // The server stopped and the directory removed.
    void TearDown() override;

    std::string tmux(const std::vector<std::string> &arguments);
    // Starts the pane on `script`, run by sh in the test's directory.
    void start(int columns, int rows, const std::string &script);
    // The pane's command line for build/ostrel, with the drive setting
    // `drives` and the tests' zone and clock.
    std::string ostrel_command(const std::string &drives);

    std::string screen(void);
    // Row `number` of the screen, counted from 1.
    std::string screen_row(int number);
    std::string cursor(void);
    void keys(const std::vector<std::string> &names);
    void resize(int columns, int rows);

    // Waits, ten seconds at most, for the condition; the test then fails
    // on what it finds, so a hang shows as a clear difference.
    bool wait_for(const std::function<bool()> &condition);
    bool wait_for_text(const std::string &text);
    std::string file(const std::string &name);
    bool wait_for_file(const std::string &name);

    std::string work;
};

#endif
