// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "app/AppData.h"
#include "cli/RunCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace {

QString HelpText() {
    return QStringLiteral("Usage: haldrix [options]\n") + RunCommandLineSynopsis() +
           QStringLiteral(R"(
Puts a full, continuous load on the processor cores you pick. Without --cycle,
--load, --summarize or --history it opens its window; with one it runs in the
terminal, without a display, for example on a server over ssh.

Options:
  -h, --help            Displays this help.
  -v, --version         Displays version information.

)") + RunCommandLineHelp();
}

// What the GNU GPL asks a program to say of its licence, after the version.
const char LicenceNotice[] = "Copyright (C) 2026-2027 The Haldrix developers\n"
                             "License GPL-3.0-or-later: GNU GPL version 3 or later "
                             "<https://www.gnu.org/licenses/gpl-3.0.html>\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n";

} // namespace

void KeepStandardStreamsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is this one: those below are open by now.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null != fd && null >= 0)
            close(null);
    }
}

// The program name stays in as the first element, which QCommandLineParser::parse expects and
// skips.
QStringList CommandLineArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

std::optional<int> AnswerInformationRequest(int argc, char* argv[]) {
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.parse(CommandLineArguments(argc, argv));
    if (!parser.isSet(help) && !parser.isSet(version))
        return std::nullopt;

    // The version is read from the executable's own record, which needs the running program's
    // path; a core application gives it without touching the display.
    QCoreApplication core(argc, argv);
    const QString text = parser.isSet(version)
                             ? QStringLiteral("Haldrix %1\n").arg(TAppData::GetVersionInfo(true)) +
                                   QString::fromLatin1(LicenceNotice)
                             : HelpText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

QString NoDisplayLine() {
    return QStringLiteral("haldrix: no display is reachable; run with --cycle or --load to test "
                          "without one (see --help)");
}
