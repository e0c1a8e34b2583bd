// dosbox_session.h: one DOSBox run of many cases, in a directory of its own, at a chosen zone and clock.
#ifndef TESTS_DOS_DOSBOX_SESSION_H
#define TESTS_DOS_DOSBOX_SESSION_H

#include <stdint.h>

#include <string>
#include <vector>

// Drive P: is the session's directory "p": the .COM files, the keys the
// cases read and the files they write. The cases are lines of P:\RUN.BAT.
struct dosbox_session {
    std::string directory;
    std::vector<std::string> batch;
};

// A fresh session whose P: holds the .COM files at `programs`.
dosbox_session make_session(const std::vector<std::string> &programs);
void remove_session(const dosbox_session &session);

// Writes `bytes` to P:\name.
void put_session_file(const dosbox_session &session, const std::string &name, const std::string &bytes);
// What P:\name holds, "" when it is missing.
std::string session_file(const dosbox_session &session, const std::string &name);

// Batch lines that note the exit status of the program just run in
// P:\name, and that status read back after the run: 0, 1, or 2 for 2 and more.
void note_status(dosbox_session &session, const std::string &name);
int noted_status(const dosbox_session &session, const std::string &name);

// Runs the batch in DOSBox, headless, with the host in `zone` (TZ) and its
// clock starting at `clock` (seconds since 1970 UTC). False, with DOSBox's
// own output in `log`, when it failed or did not end in time.
bool run_session(const dosbox_session &session, const std::string &zone, int64_t clock, std::string *log);

#endif
