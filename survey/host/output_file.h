// output_file.h: --output=FILE, where Ostrel's documents for scripts and monitoring go instead of standard output.
#ifndef SURVEY_HOST_OUTPUT_FILE_H
#define SURVEY_HOST_OUTPUT_FILE_H

// Before the walk: from now on what goes to standard output goes to FILE
// (`path`, kept by the caller). A FILE that cannot be written is said on
// standard error and the run ends with exit status 1, FILE as it was.
void open_output(const char *path);
// After the run: FILE holds the whole document; a failure ends the run as
// open_output's do.
void commit_output(void);
// After a run that makes no document: FILE is left as it was, the file
// made beside it removed.
void abandon_output(void);

#endif
