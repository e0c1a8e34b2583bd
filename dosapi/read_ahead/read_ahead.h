// read_ahead.h: the read-ahead: which directories the walk enters next, listed ahead by the workers and handed over to the walk in its order.
#ifndef DOSAPI_READ_AHEAD_READ_AHEAD_H
#define DOSAPI_READ_AHEAD_READ_AHEAD_H

#include "dosapi/read_ahead/listing.h"
#include "dosapi/read_ahead/platform.h"

// The contract, between the read-ahead and the walk's thread (the search):
//
// - A walk from the drive's root starts with read_ahead_start. From then
//   on the read-ahead predicts that the walk lists a directory whole, then
//   enters its subdirectories in the order that listing gave them, each
//   with all it holds, depth first; and its workers list the directories
//   so predicted, soonest needed first, each as the search itself would
//   (directory_read.h), within a budget of memory and descriptors.
// - The walk asks for each directory it enters with read_ahead_take, by its
//   path from the drive's root. When it is the one predicted next, its
//   listing is handed over: made already, waited for while a worker makes
//   it, or made there and then on the walk's thread. The walk reads it and
//   gives it back with read_ahead_done.
// - The walk may pass directories by, as it does one whose name no record
//   holds, or one that it is told to leave out: it asks for a later
//   subdirectory of the directory it is in, or of any directory above it,
//   before those predicted to come first. Then those it passed over are
//   dropped with all they hold, their descriptors and memory given back,
//   and the one it asks for is handed over as any other; the prediction
//   goes on from there.
// - Anything else, a directory asked for twice, or back to an earlier one,
//   or one the read-ahead gave up on (too large a listing, no memory, too
//   many directories known at once), gives 0, drops nothing, and the search
//   lists it itself. So whatever the walk asks for, it gets the entries the
//   directory gives, in the order it gives them.

// The walk's thread only: starts reading ahead the walk of the drive whose
// root is the open directory `root` (the read-ahead keeps a descriptor of
// its own), `drive_root` by its path, after dropping what was read ahead of
// any earlier walk; false when the threads are off (OSTREL_THREADS=1, one
// CPU, or too few descriptors).
bool read_ahead_start(int root, const char *drive_root, const char *mount_points, const drive_mount &mount);
// The walk's thread only: drops everything read ahead.
void read_ahead_stop(void);
// The walk's thread only: the listing of the directory `path` ("a/b", ""
// for the root), `length` bytes, as the contract says; 0 when the search is
// to list it itself.
listing *read_ahead_take(const char *path, size_t length);
// The walk's thread only: a listing it took, read, or left half-way.
void read_ahead_done(listing *list);

// The walk's thread only, for the tests: listings the walk took from the
// read-ahead and, of those, the ones the workers made, listings made in
// all (each counted once its lister has let go of what the read-ahead did
// not keep of it), most descriptors kept at once, the parts of reads that a thread
// other than the reader looked at, and the most workers running at once.
struct read_ahead_figures {
    uint64_t listings_taken;
    uint64_t taken_from_workers;
    uint64_t listings_made;
    int descriptors_kept_peak;
    uint64_t parts_helped;
    int workers_peak;
};
read_ahead_figures read_ahead_figures_now(void);

#endif
