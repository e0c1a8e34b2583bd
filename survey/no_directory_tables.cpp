// no_directory_tables.cpp: the walk's calls for directory tables as the DOS program links them, keeping none, since it has no listing to give them to.
#include "survey/directory_totals.h"

bool directory_entered(void)
{
    return true;
}

void file_found(const char *, size_t, const find_record &record)
{
    count_file(record.date, record.size);
}

void directory_left(const char *, size_t, walk_result)
{
}
