/*
 * Turns the process arguments into one CommandLine value: the action to take and, unless that is
 * Run, the text that goes with it. The arguments are parsed once, then mistakes, help and the
 * version are looked for in that order, and whatever is left means Run. Nothing is printed and the
 * process is not ended here.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace tavelo {

CommandLine readCommandLine(int argc, char** argv, const std::string& version) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // The program's own name stays in as element 0, because the parser skips the first
        // element.
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(
        "Tavelo guarda los textos que copias y pega cualquiera de ellos de nuevo.\n"
        "Iniciado mientras ya funciona, abre o cierra el panel del Tavelo en marcha:\n"
        "asigna 'tavelo --toggle' a un atajo donde Super+Ctrl+V no est\u00e9 disponible."));
    const QCommandLineOption help({"h", "help"}, "Muestra esta ayuda y termina.");
    const QCommandLineOption versionOption({"v", "version"},
                                           QString::fromUtf8("Muestra la versi\u00f3n y termina."));
    const QCommandLineOption toggle(
        "toggle",
        QString::fromUtf8(
            "Abre o cierra el panel del Tavelo en marcha (lo inicia si no lo est\u00e1)."));
    parser.addOptions({help, versionOption, toggle});
    // Read before the toolkit starts, where the parser does not know the program's name yet.
    const auto helpText = [&] {
        return parser.helpText().replace("<executable_name>", "tavelo").toStdString();
    };

    // Unlike process(), parse() only reports failure, so the caller keeps control of output and
    // exit status.
    const bool understood = parser.parse(arguments);
    // Checked before the options: 'tavelo --help x' is a mistake about 'x', not a request for
    // help.
    if (!understood || !parser.positionalArguments().isEmpty()) {
        const QString mistake =
            understood ? "Unexpected argument '" + parser.positionalArguments().first() + "'."
                       : parser.errorText();
        return {CommandLine::Action::Mistake, mistake.toStdString() + "\n\n" + helpText()};
    }
    if (parser.isSet(help)) {
        return {CommandLine::Action::Help, helpText()};
    }
    if (parser.isSet(versionOption)) {
        return {CommandLine::Action::Version, "tavelo " + version + "\n"};
    }
    // Reached with no arguments and with --toggle alike.
    return {CommandLine::Action::Run, {}};
}

}  // namespace tavelo
