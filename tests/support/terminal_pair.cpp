// terminal_pair.cpp: pseudo-terminals opened raw and sized, and what a program wrote read back.
#include "tests/support/terminal_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

int open_terminal_pair(int columns, int rows, int *terminal)
{
    int controlling = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controlling < 0 || grantpt(controlling) != 0 || unlockpt(controlling) != 0)
        return -1;
    struct winsize size = {};
    size.ws_col = (unsigned short)columns;
    size.ws_row = (unsigned short)rows;
    ioctl(controlling, TIOCSWINSZ, &size);
    *terminal = open(ptsname(controlling), O_RDWR | O_NOCTTY);
    struct termios modes;
    if (*terminal < 0 || tcgetattr(*terminal, &modes) != 0) {
        close(controlling);
        return -1;
    }
    // As a shell leaves a terminal (line editing, signal keys), but with no
    // echo of what is typed and no CR added before each LF, so that the
    // bytes read back are the program's own.
    modes.c_lflag &= ~(tcflag_t)(ECHO | ECHOE | ECHOK | ECHONL);
    modes.c_oflag &= ~(tcflag_t)OPOST;
    tcsetattr(*terminal, TCSANOW, &modes);
    return controlling;
}

std::string read_available(int fd, int wait_ms)
{
    std::string bytes;
    char buffer[4096];
    struct pollfd ready = {fd, POLLIN, 0};
    while (poll(&ready, 1, wait_ms) > 0) {
        // Once every descriptor of a terminal's program side is closed, a
        // read fails with EIO: its end, as 0 is a pipe's.
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.append(buffer, (size_t)got);
    }
    return bytes;
}
