// directory_walk.h: the depth-first walk of the current drive.
#ifndef SURVEY_DIRECTORY_WALK_H
#define SURVEY_DIRECTORY_WALK_H

// How a walk ended, each worse than the one before.
enum walk_result {
    walk_complete,         // every directory was read to its end
    walk_something_unread, // some search failed other than at a directory's end
    walk_out_of_memory     // memory ran out and the walk stopped short
};

// Walks the directory `path` ("\" or "\NAME\...\") and all below it, adding
// every file to its age bucket and redrawing the figures after each
// directory.
walk_result walk_directory(const char *path);

#endif
