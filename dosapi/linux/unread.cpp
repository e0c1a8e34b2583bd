// unread.cpp: host_unread_count, host_unread, host_volume_count, host_volume (host.h): the directories a walk could not read, with the reason, and the drives surveyed, kept for the program to name after the run.
#include "dosapi/linux/unread.h"

#include "dosapi/dosapi.h"
#include "dosapi/host.h"

#include <stdlib.h>
#include <string.h>

struct unread_directory {
    char *path;
    char *reason;
};
static unread_directory *unread_list;
static size_t unread_total;

// Memory that ran out is no directory left unread: the report says that
// the drive could not be surveyed completely.
void keep_unread(char *path, int16_t code, int error)
{
    if (code == dos_insufficient_memory) {
        free(path);
        return;
    }
    if (unread_total == 0)
        unread_list = (unread_directory *)calloc(host_unread_kept, sizeof(unread_directory));
    char *reason = strdup(strerror(error));
    if (unread_list && unread_total < host_unread_kept && path && reason) {
        unread_list[unread_total] = unread_directory{path, reason};
    } else {
        free(path);
        free(reason);
    }
    unread_total++;
}

size_t host_unread_count(void)
{
    return unread_total;
}

void host_unread(size_t index, const char **path, const char **reason)
{
    bool kept = unread_list && index < unread_total && index < host_unread_kept && unread_list[index].path;
    *path = kept ? unread_list[index].path : "";
    *reason = kept ? unread_list[index].reason : "";
}

static uint16_t *volumes;
static size_t volume_total;

size_t host_volume_count(void)
{
    return volume_total;
}

uint16_t host_volume(size_t index)
{
    return index < volume_total ? volumes[index] : 0;
}

void note_volume(uint16_t drive)
{
    uint16_t *grown = (uint16_t *)realloc(volumes, (volume_total + 1) * sizeof *volumes);
    if (!grown)
        return;
    volumes = grown;
    volumes[volume_total++] = drive;
}

