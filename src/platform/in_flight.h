// The files a run has in flight (temporaries being written, and a file being
// written in place under its own name), kept where a signal handler can find
// them: platform_posix.cpp's handler of SIGINT, SIGTERM and SIGHUP and
// platform_win32.cpp's console handler remove them all before the program
// ends. Not for the rest of the program, which calls platformTemporaryCreated
// and platformTemporaryDone.
#pragma once

// A change to the table (and the making of a file that goes into it) runs
// between inFlightEnter and inFlightLeave, so that the handler can wait for
// it to finish before it reads the table. inFlightEnter is false once the
// program is ending: nothing new may be made then, and the caller must wait
// for the end without making it (inFlightLeave is not called).
bool inFlightEnter();
void inFlightLeave();

// Between the two: `path` is in flight from now on. A path too long for the
// table, or a table full, leaves it out: the file is then not removed.
void inFlightAdd(const char* path);

// `path` is no longer in flight: renamed to its final name, or removed.
void inFlightRemove(const char* path);

// From the handler: marks the program as ending, waits up to a second for
// the changes under way, and removes every file in flight. Only
// async-signal-safe calls.
void inFlightRemoveAll();

// How many files are in flight now (the console handler waits for writes to
// finish, since Windows removes no file that is open).
int inFlightCount();
