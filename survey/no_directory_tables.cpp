// no_directory_tables.cpp: the walk's calls for directory tables as the DOS program links them, keeping none, since it has no listing to give them to.
#include "survey/directory_totals.h"

bool directory_entered(void)
{
    return true;
}

void file_counted(uint16_t, file_size)
{
}

void directory_left(const char *, size_t, walk_result)
{
}
