// read_ahead_calls.cpp: read_directory, allowed_cpus, cpu_ticks, name_thread (read_ahead/platform.h): a directory's records by getdents64, the CPUs the process may run on and their time from /proc/stat, and a worker's name.
#include "dosapi/read_ahead/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

long read_directory(int directory, char *bytes, size_t size)
{
    return syscall(SYS_getdents64, directory, bytes, size);
}

// Set by allowed_cpus on the walk's thread before the first worker starts,
// and only read after.
static cpu_set_t allowed;

int allowed_cpus(void)
{
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        CPU_ZERO(&allowed);
    return CPU_COUNT(&allowed);
}

// /proc/stat's lines "cpuN user nice system idle iowait irq softirq steal",
// for the CPUs allowed: another program keeping them busy is no reason for
// more workers.
bool cpu_ticks(uint64_t *idle, uint64_t *all)
{
    // The CPUs' lines come first, one for each of up to CPU_SETSIZE; what
    // follows them may be cut off. Too much for a worker's small stack.
    enum { text_bytes = 1 << 17 };
    char *text = (char *)malloc(text_bytes);
    int fd = text ? open("/proc/stat", O_RDONLY | O_CLOEXEC) : -1;
    ssize_t got = fd < 0 ? -1 : read(fd, text, text_bytes - 1);
    if (fd >= 0)
        close(fd);
    if (got <= 0) {
        free(text);
        return false;
    }
    text[got] = '\0';
    *idle = *all = 0;
    for (char *line = text; line && *line; line = strchr(line, '\n'), line = line ? line + 1 : 0) {
        unsigned cpu;
        unsigned long long ticks[8] = {};
        if (sscanf(line, "cpu%u %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &ticks[0], &ticks[1], &ticks[2],
                   &ticks[3], &ticks[4], &ticks[5], &ticks[6], &ticks[7]) < 6 ||
            cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))
            continue;
        *idle += ticks[3] + ticks[4];
        for (unsigned long long t : ticks)
            *all += t;
    }
    free(text);
    return *all > 0;
}

void name_thread(const char *name)
{
    pthread_setname_np(pthread_self(), name);
}
