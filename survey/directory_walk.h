// directory_walk.h: the depth-first walk of the current drive.
#ifndef SURVEY_DIRECTORY_WALK_H
#define SURVEY_DIRECTORY_WALK_H

// Walks the directory `path` ("\" or "\NAME\...\") and all below it, adding
// every file to its age bucket and redrawing the figures after each
// directory. Returns 0 when memory ran out and the walk stopped short.
int walk_directory(const char *path);

#endif
