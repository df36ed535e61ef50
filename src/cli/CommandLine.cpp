// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <charconv>

#include "platform/qt/QtTranslations.h"
#include "wording/Texts.h"

namespace tavelo {
namespace {

using Command = platform::InstanceChannel::Request::Command;

// The context "CommandLine" is the key under which these texts are looked up in a translation.
// Without an application object, or without a matching translation, the Spanish source text comes
// back unchanged.
QString tr(const char* text) {
    return QCoreApplication::translate("CommandLine", text);
}

// Turns one argument list into a CommandLine, testing in a fixed order: parse errors, stray
// arguments, help, version, conflicting commands, then each command's value. The option texts are
// translated while the members are built, so a Reader keeps the language it was made in; another
// language needs a new Reader.
class Reader {
public:
    Reader() {
        parser_.setApplicationDescription(
            tr("Tavelo guarda los textos que copias y pega cualquiera de ellos de nuevo.\n"
               "Iniciado mientras ya funciona, abre o cierra el panel del Tavelo en marcha:\n"
               "asigna 'tavelo --toggle' a un atajo donde %1 no esté disponible.\n"
               "Las demás órdenes las cumple el Tavelo en marcha; sin él, "
               "--list, --clear y\n--login actúan sobre el historial guardado y la entrada "
               "de inicio de sesión.")
                .arg(wording::hotKeyName()));
        // Members are initialised before the constructor's body runs, so the options declared
        // below are ready here.
        parser_.addOptions({help_, version_, toggle_, quit_, clear_, login_, list_, null_, copy_});
    }

    CommandLine read(int argc, char** argv, const std::string& version) {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) {
            // argv[0] goes in as well, since parse() takes the first element as the program's name
            // and skips it.
            arguments << QString::fromLocal8Bit(argv[i]);
        }
        // parse() only reports a failure, where process() would print and exit by itself. It also
        // works without an application object, which the first reading lacks.
        if (!parser_.parse(arguments)) {
            return mistake(parser_.errorText());
        }
        if (!parser_.positionalArguments().isEmpty()) {
            return mistake(
                tr("Argumento inesperado «%1».").arg(parser_.positionalArguments().first()));
        }
        // Tested before the commands are counted, so "--quit --list --help" shows the help instead
        // of a mistake. An unknown option or a stray argument has already been refused above.
        if (parser_.isSet(help_)) {
            return answered(CommandLine::Action::Help, helpText());
        }
        if (parser_.isSet(version_)) {
            return answered(CommandLine::Action::Version, "tavelo " + version + "\n");
        }
        // --null is left out because it modifies --list and is no command of its own; counted
        // here, "--list --null" would be refused as two commands.
        const QList<const QCommandLineOption*> commands = {&toggle_, &quit_, &clear_,
                                                           &login_,  &list_, &copy_};
        const auto given = std::count_if(commands.begin(), commands.end(), [&](const auto* option) {
            return parser_.isSet(*option);
        });
        if (given > 1) {
            return mistake(tr("Solo se puede pedir una orden a la vez."));
        }
        // Also catches --null on its own, which would otherwise count as no command and toggle the
        // panel.
        if (parser_.isSet(null_) && !parser_.isSet(list_)) {
            return mistake(tr("--null solo acompaña a --list."));
        }
        CommandLine line;
        // The untouched default has the action Run, so no option at all and --toggle come to the
        // same thing.
        if (given == 0 || parser_.isSet(toggle_)) {
            return line;
        }
        line.action = CommandLine::Action::Command;
        line.nulSeparated = parser_.isSet(null_);
        if (parser_.isSet(quit_)) {
            line.request.command = Command::Quit;
        } else if (parser_.isSet(clear_)) {
            line.request.command = Command::ClearHistory;
        } else if (parser_.isSet(list_)) {
            line.request.command = Command::List;
        } else if (parser_.isSet(login_)) {
            // A --login with nothing after it has already failed in parse(). The comparison is
            // exact, so "ON" is refused.
            const QString value = parser_.value(login_);
            if (value != "on" && value != "off") {
                return mistake(tr("--login espera «on» u «off», no «%1».").arg(value));
            }
            line.request.command = value == "on" ? Command::LoginOn : Command::LoginOff;
        } else {
            // Exactly one command is set by now and the others are ruled out, so this is --copy.
            const std::string value = parser_.value(copy_).toStdString();
            std::int64_t number = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), number);
            // The whole value must be a number: "3x" stops at the x, an empty value and "+3" do
            // not parse, one too large for 64 bits gives an error, and 0 parses but is below 1.
            // The upper bound depends on the history's size and is checked in carryOut().
            if (error != std::errc() || end != value.data() + value.size() || number < 1) {
                return mistake(tr("--copy espera el número de una entrada (1 es la más "
                                  "reciente), no «%1».")
                                   .arg(QString::fromStdString(value)));
            }
            line.request.command = Command::CopyEntry;
            line.request.entry = number;
        }
        return line;
    }

private:
    // Once an application object exists, Qt takes the name from it and the replacement finds
    // nothing to change.
    std::string helpText() {
        // Read before Qt starts, where the parser does not know the program's name.
        return parser_.helpText().replace("<executable_name>", "tavelo").toStdString() +
               tr("\nEstado de salida:\n"
                  "  0  hecho\n"
                  "  1  no se pudo hacer (Tavelo no está en marcha o no responde, no existe "
                  "la "
                  "entrada)\n"
                  "  2  línea de órdenes incorrecta\n")
                   .toStdString();
    }
    static CommandLine answered(CommandLine::Action action, std::string text) {
        CommandLine line;
        line.action = action;
        line.text = std::move(text);
        return line;
    }
    // The message comes first and the whole help follows after a blank line, so its wording
    // depends on the language twice over.
    CommandLine mistake(const QString& what) {
        return answered(CommandLine::Action::Mistake,
                        "tavelo: " + what.toStdString() + "\n\n" + helpText());
    }

    QCommandLineParser parser_;
    // Options are members so that read() can ask the parser by object instead of repeating each
    // name as a string.
    const QCommandLineOption help_{{"h", "help"}, tr("Muestra esta ayuda y termina.")};
    const QCommandLineOption version_{{"v", "version"}, tr("Muestra la versión y termina.")};
    const QCommandLineOption toggle_{
        "toggle", tr("Abre o cierra el panel del Tavelo en marcha (lo inicia si no lo está).")};
    const QCommandLineOption quit_{"quit", tr("Cierra el Tavelo en marcha.")};
    const QCommandLineOption clear_{"clear", tr("Vacía el historial.")};
    // The third argument is what makes the option take a value. "on|off" is only the placeholder
    // shown in the help; read() enforces the two words.
    const QCommandLineOption login_{
        "login", tr("Abre Tavelo al iniciar sesión (on) o deja de hacerlo (off)."), "on|off"};
    const QCommandLineOption list_{"list",
                                   tr("Escribe el historial: por línea, el número de cada "
                                      "entrada (1 es la más reciente), un tabulador y su texto, "
                                      "con sus saltos de línea y tabuladores escritos \\n, \\r y "
                                      "\\t.")};
    const QCommandLineOption null_{
        {"0", "null"},
        tr("Con --list, escribe cada texto tal cual y termina cada entrada con un "
           "carácter NUL en vez de un salto de línea.")};
    const QCommandLineOption copy_{
        "copy",
        tr("Vuelve a poner la entrada N en el portapapeles, como al elegirla en el "
           "panel pero sin pegarla."),
        "N"};
};

}  // namespace

// Both readings get the same arguments, and only the texts are expected to differ. The commands,
// --version and a plain start skip the second one, as they carry no text that needs Qt's
// translations.
CommandLine readCommandLine(int argc, char** argv, const std::string& version) {
    CommandLine line = Reader().read(argc, argv, version);
    if (line.action == CommandLine::Action::Help || line.action == CommandLine::Action::Mistake) {
        // Read again with Qt's own texts ("Usage:", "Unknown option…") translated,
        // which needs an application object; the program's start does not, so it has none yet.
        // Named as the help names the program, wherever it was started from.
        char name[] = "tavelo";
        // Ends in a null pointer like main's own argv. Qt keeps referring to the count and the
        // array, so both are declared before the application object and outlive it.
        char* translatingArguments[] = {name, nullptr};
        int count = 1;
        // Destroyed at the end of this block, which leaves room for the program to create its own:
        // Qt allows one at a time.
        QCoreApplication translating(count, translatingArguments);
        const platform::QtTranslations translations;
        // A fresh Reader, since the first one's option texts were fixed before the translations
        // existed.
        line = Reader().read(argc, argv, version);
    }
    return line;
}

}  // namespace tavelo
