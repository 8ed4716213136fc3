#pragma once

namespace cli
{
/** What happens when the tool is interrupted (Ctrl-C, SIGTERM, a closed terminal's SIGHUP): the
    unfinished output file, if any, is removed and the tool exits at once with 128 + the signal's
    number, as a shell reports a command ended by that signal. Signals ignored when the tool starts
    (as under nohup) stay ignored. */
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
