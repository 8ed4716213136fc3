/*
 * Starts the tool and hands control to one command. The standard streams are secured first, then
 * the framework and the signal handlers are set up, and the commands are registered. The arguments
 * are then read and the command looked up, each failure becoming an exit status, before the
 * command found is run and its status returned.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "Interruption.h"
#include "StandardStreams.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main(int argc, char* argv[])
{
    // Before the framework opens its message socket, which would otherwise take a closed descriptor.
    cli::standardStreams::secure();
    // The processor's parameter tree and the panel expect the message manager to exist.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    cli::interruption::install();

    juce::ConsoleApplication application;
    application.addCommand(cli::renderCommand());
    application.addCommand(cli::programsCommand());
    application.addCommand(cli::parametersCommand());
    application.addCommand(cli::stateCommand());
    application.addCommand(cli::snapshotCommand());
    application.addCommand(cli::tuningCommand());
    application.addCommand(cli::webAssetsCommand());
    application.addVersionCommand("--version", "quorvel-strings " JucePlugin_VersionString);
    // The lambda refers to the application that holds it, which lives until main returns. It runs
    // only after registration is done, so the list it prints is complete.
    application.addCommand(
        {"--help|-h|help", "--help", "Prints this list", "",
         [&application](const juce::ArgumentList& arguments)
         {
             std::cout
                 << "Quorvel Strings 81 " JucePlugin_VersionString
                    " command-line tool; every command takes --help.\n"
                    "Names are taken as typed (UTF-8, spaces kept); after \"--\" every argument is a name,\n"
                    "even one that starts with a dash. \"-\" and /dev/stdout are standard output.\n\n";
             application.printCommandList(arguments);
             // The manual page takes its exit statuses from this paragraph.
             std::cout << "\nExit status:\n"
                       << "  0  the command did what it was asked\n"
                       << "  " << cli::errorStatus
                       << "  a usage or input error, or an output that could not be written;\n"
                       << "     one line on the error stream names the problem\n"
                       << "  128 plus the signal's number when a signal ends it (130 for Ctrl-C, 143 for "
                          "SIGTERM)"
                       << std::endl;
         }});
    // Declared outside the lambda below, which fills it, because the lookup and the command need
    // it afterwards.
    juce::ArgumentList arguments("quorvel-strings", juce::StringArray());
    // A failure while reading the arguments is reported here and ends the tool with its status; 0
    // means that they were read.
    const int status = juce::ConsoleApplication::invokeCatchingFailures(
        [&]
        {
            arguments = cli::readArguments(argc, argv);
            return 0;
        });
    if (status != 0)
        return status;
    // Looked up before running, so that a missing or unknown command gets the messages below. With
    // true, only the first argument can name the command: "song.mid render" finds none.
    if (application.findCommand(arguments, true) == nullptr)
    {
        return juce::ConsoleApplication::invokeCatchingFailures(
            [&arguments]() -> int
            {
                // The empty list must be handled first, as the next message reads arguments[0].
                if (arguments.size() == 0)
                    cli::fail("no command given; see quorvel-strings --help");
                cli::fail("unknown command " + cli::quoted(arguments[0].text) +
                          "; see quorvel-strings --help");
            });
    }
    return application.findAndRunCommand(arguments, true);
}
