// SPDX-License-Identifier: MIT
// The help every subcommand points to: a file of its own, so a subcommand that prints it
// does not reach back into the dispatcher that calls it.
#include "cli/CommandLine.h"

// The same text is printed for help on standard output with exit 0, and after each usage error on
// standard error with exit 2.
QString usageText()
{
    // The list and kill entries describe what runListCommand and runKillCommand do: the line
    // format, the JSON fields, exit status 1 for a port with no listed process, and exit 0 from
    // kill only when every target ended. A change to either command's output or exit codes has to
    // be made here too, or the help will describe behaviour the program no longer has.
    return QStringLiteral(
        "Usage: tarnwick [COMMAND]\n"
        "Without a command, Tarnwick+ starts in the system tray.\n"
        "\n"
        "Commands:\n"
        "  list [--json] [PORT...]\n"
        "                  Scan once with the stored settings and print the listed processes,\n"
        "                  one per line as \"name (PID: pid, Port: port)\"; Docker containers\n"
        "                  end with \" [docker]\". With ports, only the processes on those\n"
        "                  ports; a port with none is named on standard error and the exit\n"
        "                  status is 1. --json prints an array of objects with pid, name, port,\n"
        "                  protocol, command, docker, cmdline, cwd, user and project (the last\n"
        "                  four null when unknown).\n"
        "  kill [--dry-run] PORT...|--all\n"
        "                  Scan once, then end every listed process on the given ports, or\n"
        "                  every listed process with --all (TERM, then KILL if it is still\n"
        "                  there after 2 seconds; Docker containers are stopped), printing\n"
        "                  \"Ended ...\" or \"Stopped ...\" for each. Exits 0 only if every one\n"
        "                  ended. --dry-run prints \"Would end ...\" or \"Would stop ...\" for\n"
        "                  each instead, and ends nothing.\n"
        "  settings        Print where the settings are stored, then every stored setting.\n"
        "\n"
        "Options:\n"
        "  -h, --help      Print this help and exit.\n"
        "  -V, --version   Print the version and exit.\n");
}
