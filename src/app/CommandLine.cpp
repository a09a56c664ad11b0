#include "app/CommandLine.h"

#include "app/AppData.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

std::optional<int> AnswerInformationRequest(int argc, char* argv[]) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Puts a full, continuous load on the processor cores you pick."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.parse(Arguments(argc, argv));
    if (!parser.isSet(help) && !parser.isSet(version))
        return std::nullopt;

    // The version is read from the executable's own record, which needs the running program's
    // path; a core application gives it without touching the display.
    QCoreApplication core(argc, argv);
    const QString text = parser.isSet(version)
                             ? QStringLiteral("Haldrix %1\n").arg(TAppData::GetVersionInfo(true))
                             : parser.helpText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}
