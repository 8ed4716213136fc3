#pragma once

#include <functional>

/** Turns SIGTERM (a desktop session logging out, a system shutting down), SIGINT and SIGHUP into a
    quit request that runs on the message thread, where the state can be saved as on any other quit.

    The handler only writes a byte into a pipe, the one thing it may safely do; the message loop
    watches the pipe's other end and calls onSignal. A signal that was ignored when the application
    started (as under nohup) stays ignored. While this exists the handlers are installed; afterwards
    the signals do what they did before. */
class QuitOnSignals final
{
public:
    explicit QuitOnSignals(std::function<void()> onSignal);
    ~QuitOnSignals();

    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    std::function<void()> callback;
};
