// compare.h: --from=NEW --compare=OLD without the browser: the directories whose old bytes grew most between two saved scans, listed with no walk.
#ifndef SURVEY_HOST_COMPARE_H
#define SURVEY_HOST_COMPARE_H

// The listing of the options given, as text or with --json as a document,
// on standard output (or --output's FILE). Returns the exit status: 0, or
// 1 when a scan cannot be read, the two are not of one kind, or memory
// ran out, each said on standard error.
int list_changes(void);

#endif
