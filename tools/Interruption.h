#pragma once

namespace cli
{
/** What happens when a signal ends the tool (Ctrl-C, SIGTERM, a closed terminal's SIGHUP, SIGQUIT,
    SIGUSR1, a timer's SIGALRM, a CPU limit's SIGXCPU, and every other signal whose default action
    ends a process): the unfinished output file, if any, is removed and the tool exits at once with
    128 + the signal's number, as a shell reports a command ended by that signal. A fault of the
    tool's own (SIGSEGV, SIGABRT and the like) removes the file too, then ends the tool by that signal.
    SIGXFSZ is ignored, so that a write past the file size limit (ulimit -f) fails and the command
    ends with "file size limit reached" and status 2, its file removed. Signals ignored when the tool
    starts (as under nohup) stay ignored. */
namespace interruption
{
/** Installs the handlers; called once at start. */
void install();

/** From now on an interruption removes this file. The path is copied; one file at a time. */
void removeOnInterrupt(const char* path);

/** From now on an interruption removes no file. */
void keepOnInterrupt();
} // namespace interruption
} // namespace cli
