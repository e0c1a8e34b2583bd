// dosbox_session.cpp: the session's directory, its configuration and RUN.BAT, and DOSBox run under a time limit.
#include "tests/dos/dosbox_session.h"

#include "tests/support/process.h"
#include "tests/support/trees.h"

#include <unistd.h>

#include <fstream>

// DOS takes a command line of at most 127 bytes and DOSBox's shell may
// change letters' case, so session directories are short and in digits.
dosbox_session make_session(const std::vector<std::string> &programs)
{
    static int sessions;
    dosbox_session session;
    session.directory =
        "/tmp/dosbox-" + temp_run_tag() + "-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    remove_tree(session.directory);
    make_directory(session.directory + "/p");
    for (const std::string &program : programs)
        put_session_file(session, program.substr(program.rfind('/') + 1), file_bytes(program));
    return session;
}

void remove_session(const dosbox_session &session)
{
    remove_tree(session.directory);
}

void put_session_file(const dosbox_session &session, const std::string &name, const std::string &bytes)
{
    std::ofstream(session.directory + "/p/" + name, std::ios::binary) << bytes;
}

std::string session_file(const dosbox_session &session, const std::string &name)
{
    return file_bytes(session.directory + "/p/" + name);
}

// A false IF still creates the file of a redirection, so each level
// appends one x and the status is their count.
void note_status(dosbox_session &session, const std::string &name)
{
    session.batch.push_back("IF ERRORLEVEL 1 ECHO x >>P:\\" + name);
    session.batch.push_back("IF ERRORLEVEL 2 ECHO x >>P:\\" + name);
}

int noted_status(const dosbox_session &session, const std::string &name)
{
    int count = 0;
    for (char c : session_file(session, name))
        count += c == 'x';
    return count;
}

static const char *const configuration = R"([sdl]
usescancodes=false
[dosbox]
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[dos]
xms=false
ems=false
umb=false
[autoexec]
)";

bool run_session(const dosbox_session &session, const std::string &zone, int64_t clock, std::string *log)
{
    std::string batch = "@ECHO OFF\r\n";
    for (const std::string &line : session.batch)
        batch += line + "\r\n";
    put_session_file(session, "RUN.BAT", batch + "EXIT\r\n");
    std::ofstream(session.directory + "/dosbox.conf")
        << configuration << "MOUNT P " << session.directory << "/p\nP:\nRUN.BAT\n";
    // The clock runs on from `clock`: DOSBox hangs on a clock that stands still.
    process_setup setup;
    setup.directory = session.directory;
    process_result run = run_process(
        {TIMEOUT_BINARY, "-k", "5", "120", FAKETIME_BINARY, "@" + std::to_string(clock), DOSBOX_BINARY, "-conf",
         session.directory + "/dosbox.conf"},
        {"TZ=" + zone, "PATH=/usr/bin:/bin", "HOME=" + session.directory, "SDL_VIDEODRIVER=dummy",
         "SDL_AUDIODRIVER=dummy"},
        "", setup);
    *log = run.output + run.errors;
    return run.status == 0;
}
