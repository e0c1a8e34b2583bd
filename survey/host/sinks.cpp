// sinks.cpp: the sinks that listen to the walk, each handed the directories it wants from the one set of tables the walk keeps.
#include "survey/host/sinks.h"

static survey_sink sinks[sinks_most];
static size_t sink_count;

void add_sink(const survey_sink &sink)
{
    if (sink_count < sinks_most)
        sinks[sink_count++] = sink;
}

bool sinks_unshown(void)
{
    for (size_t i = 0; i < sink_count; i++)
        if (sinks[i].unshown)
            return true;
    return false;
}

static void directory_walked(void *, const walked_directory &directory)
{
    for (size_t i = 0; i < sink_count; i++)
        if (sinks[i].walked && directory.depth <= sinks[i].deepest)
            sinks[i].walked(sinks[i].context, directory);
}

static void file_found_by_walk(void *, const found_file &file)
{
    for (size_t i = 0; i < sink_count; i++)
        if (sinks[i].found)
            sinks[i].found(sinks[i].context, file);
}

// With no sink to hand a directory to, the walk keeps no tables at all:
// the plain report costs it nothing.
void listen_to_walks(void)
{
    size_t deepest = 0;
    bool walked = false, found = false;
    for (size_t i = 0; i < sink_count; i++) {
        if (sinks[i].walked) {
            walked = true;
            deepest = sinks[i].deepest > deepest ? sinks[i].deepest : deepest;
        }
        found = found || sinks[i].found;
    }
    if (walked)
        keep_directory_tables(deepest, directory_walked, 0);
    if (found)
        listen_to_files(file_found_by_walk, 0);
}

void sinks_shown(void)
{
    for (size_t i = 0; i < sink_count; i++)
        if (sinks[i].shown)
            sinks[i].shown(sinks[i].context);
}

void sinks_ended(run_end *end)
{
    for (size_t i = 0; i < sink_count; i++)
        if (sinks[i].ended)
            sinks[i].ended(sinks[i].context, end);
}
