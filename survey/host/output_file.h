// output_file.h: --output=FILE and --save=FILE, the files Ostrel's documents for scripts and monitoring and its saved scans go into instead of standard output.
#ifndef SURVEY_HOST_OUTPUT_FILE_H
#define SURVEY_HOST_OUTPUT_FILE_H

#include <stddef.h>

// The files a run writes: --output's document and --save's scan, each
// made and replaced on its own.
enum output_kind { output_document, output_scan };

// Before the walk: the file of `kind` is FILE (`path`, kept by the
// caller); from now on what goes to standard output goes to the
// document's. A FILE that cannot be written is said on standard error and
// the run ends with exit status 1, every FILE as it was.
void open_output(output_kind kind, const char *path);
// Bytes of the scan into its file (the document's come from standard
// output), failing as open_output does.
void write_output(output_kind kind, const char *bytes, size_t count);
// After the run: each FILE opened holds its whole file; a failure ends the
// run as open_output's do. A file committed is not committed again.
void commit_outputs(void);
// After a run that makes no document and no scan: each FILE is left as it
// was, the file made beside it removed.
void abandon_outputs(void);

#endif
