// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/HorloCli.h"

#include "cli/CliCommand.h"
#include "host/data/Database.h"
#include "host/data/ListWriter.h"
#include "host/data/SysUtils.h"
#include "module/data/SchemaVersion.h"

#include "HorloVersion.h"

#include <algorithm>

TCliDataModule::TCliDataModule(TZConnection& connection) {
    SetZConnection(&connection);
    Initialize();
}

std::function<TCliRun(const QStringList&, QTextStream&)> CliNoArguments(TCliRun run) {
    return [run](const QStringList& arguments, QTextStream& err) -> TCliRun {
        if (!arguments.isEmpty()) {
            err << "horlo: nepoznat argument \"" << arguments.first() << "\"\n";
            return {};
        }
        return run;
    };
}

QStringList TCliCommand::Usage(const QStringList& arguments) const {
    QStringList all;
    bool open = false; // the last usage line may go on, its arguments indented on the next
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (open && line.startsWith(QLatin1String("    ")) && line.trimmed().startsWith(QLatin1Char('['))) {
            all.last() += QLatin1Char(' ') + line.trimmed();
            continue;
        }
        open = false;
        if (!line.startsWith(QLatin1String("  ") + name)) continue;
        const QString usage = line.mid(2).section(QStringLiteral("  "), 0, 0).trimmed();
        if (usage != name && !usage.startsWith(name + QLatin1Char(' '))) continue;
        all << usage;
        open = usage == line.trimmed(); // no description on its line
    }
    // those of the subcommand that the arguments begin with, when it has its own
    const QString sub = name + QLatin1Char(' ') + arguments.value(0);
    QStringList own;
    for (const QString& usage : all)
        if (!arguments.isEmpty() && (usage == sub || usage.startsWith(sub + QLatin1Char(' ')))) own << usage;
    return own.isEmpty() ? all : own;
}

void TCliIO::Progress(const QString& line) const {
    if (!showProgress || !terminal) return;
    err.flush(); // what was said before stays before
    *terminal << "\r\033[K" << PrintableText(line) << Qt::flush;
}

namespace {

// The groups of commands, in the order of the help text.
std::vector<TCliCommand> Commands() {
    std::vector<TCliCommand> all;
    for (auto group : {ImportCommands, PointCommands, DoorCommands, EmployeeCommands, EventCommands,
                       AttendanceCommands, ReportCommands, HistoryCommands, SettingsCommands, DbCommands})
        for (TCliCommand& command : group())
            all.push_back(std::move(command));
    return all;
}

// How horlo is called, before a command is known.
constexpr char kUsage[] = "[--db URL | --db-file DATOTEKA] KOMANDA [ARGUMENTI]";

QString Help(const std::vector<TCliCommand>& commands) {
    QString help = QStringLiteral("Upotreba: horlo %1\n"
                                  "\n"
                                  "Komande:\n")
                       .arg(QLatin1String(kUsage));
    for (const TCliCommand& command : commands)
        help += command.help;
    help += QStringLiteral("\n"
                           "Opcije:\n"
                           "  --db URL  baza podataka: mysql://korisnik:lozinka@host:port/baza\n"
                           "            (bez nje: promenljiva HORLO_DB, pa privatni server koji\n"
                           "            pokreće scripts/run); čvorovi klastera redom kojim se\n"
                           "            pokušavaju: mysql://korisnik:lozinka@host1:port,host2:port/baza;\n"
                           "            ?timeout=SEKUNDE: najduže čekanje na odgovor servera (60);\n"
                           "            posebni znaci u korisniku i lozinci pišu se kodirani (@ kao %40)\n"
                           "  --db-file DATOTEKA\n"
                           "            URL baze iz datoteke: red HORLO_DB=URL (kao /etc/horlo/horlo.env,\n"
                           "            koju čitaju zakazani poslovi) ili sam URL; tako lozinka nije ni na\n"
                           "            komandnoj liniji ni u okruženju, gde je drugi vide\n"
                           "  --help    ovaj tekst\n"
                           "  --version  verzija programa\n"
                           "\n"
                           "Datumi se upisuju kao gggg-mm-dd ili dd.mm.gggg (i d.m.gggg).\n"
                           "\n"
                           "CSV (--csv): tekst koji počinje sa =, +, -, @, tabulatorom ili CR, a nije\n"
                           "broj, dobija apostrof na početku, da ga tabela ne bi izvršila kao formulu;\n"
                           "brojevi, datumi i vremena se nikad ne menjaju.\n"
                           "\n"
                           "Excel (--xlsx DATOTEKA): ista tabela kao CSV, kao radna sveska .xlsx:\n"
                           "datumi i vremena kao datumi, sati i brojevi kao brojevi, kodovi i sav\n"
                           "ostali tekst kao tekst (vodeće nule ostaju); prvi red je podebljan i\n"
                           "zamrznut. Datoteka se zamenjuje tek kad je nova upisana cela; kad ne\n"
                           "može da se upiše, komanda izlazi sa 1 i ne ostavlja ništa.\n"
                           "\n"
                           "Izlazni status: 0 sve je uspelo, 1 posao nije uspeo ili je odbijen (neka\n"
                           "pristupna tačka, obrada, baza, već postojeća evidencija, izlaz koji nije\n"
                           "upisan do kraja), 2 pogrešna upotreba ili nema baze.\n");
    return help;
}

// After the reason of a usage mistake: how the command is called (usage lines), and
// where the rest is told.
int UsageMistake(QTextStream& err, const QStringList& usage) {
    for (qsizetype i = 0; i < usage.size(); ++i)
        err << (i == 0 ? "Upotreba: " : "          ") << "horlo " << usage[i] << '\n';
    err << "Sve komande i opcije: horlo --help\n";
    return kExitUsage;
}

// --complete WORD... CURRENT: the values the command's next argument may take
// (settings keys, door names), for the bash completion; silent when there are none.
int Complete(const std::vector<TCliCommand>& commands, const QStringList& words, TConnectionParams params,
             QTextStream& out) {
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const TCliCommand& c) { return c.name == words.value(0); });
    if (words.size() < 2 || command == commands.end() || !command->values) return kExitOk;
    // a completion that waits for an unreachable server is worse than none
    params.timeoutSeconds = std::min(params.timeoutSeconds, 3);
    TZConnection connection(params);
    const TCliCommand::TConnect connect = [&connection]() -> TZConnection* {
        if (!connection.Connected()) connection.Connect();
        return &connection;
    };
    try {
        for (const QString& value : command->values(words.mid(1, words.size() - 2), connect))
            if (value.startsWith(words.last(), Qt::CaseInsensitive)) out << value << '\n';
    } catch (const std::exception&) {
        // no database, no values
    }
    return kExitOk;
}

} // namespace

int RunHorloCli(const QStringList& arguments, QTextStream& out, QTextStream& err, bool showProgress,
                QTextStream* terminal) {
    const std::vector<TCliCommand> commands = Commands();
    const QStringList general{QString::fromLatin1(kUsage)};
    QString url, file, name;
    bool urlGiven = false, fileGiven = false, helpWanted = false;
    QStringList rest; // the command's own arguments
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            helpWanted = true;
        } else if (a == QLatin1String("--version")) {
            out << "horlo " << kHorloVersion << '\n';
            return kExitOk;
        } else if (a == QLatin1String("--db") || a == QLatin1String("--db-file")) {
            if (i + 1 >= arguments.size()) {
                err << "horlo: " << a
                    << (a == QLatin1String("--db") ? " traži URL\n" : " traži ime datoteke\n");
                return UsageMistake(err, general);
            }
            (a == QLatin1String("--db") ? url : file) = arguments[++i];
            (a == QLatin1String("--db") ? urlGiven : fileGiven) = true;
        } else if (a.startsWith(QLatin1String("--db="))) {
            url = a.mid(5);
            urlGiven = true;
        } else if (a.startsWith(QLatin1String("--db-file="))) {
            file = a.mid(10);
            fileGiven = true;
        } else if (name.isEmpty() && a == QLatin1String("--complete")) {
            try {
                const TConnectionParams params = fileGiven  ? TConnectionParams::FromFile(file)
                                                 : urlGiven ? TConnectionParams::FromUrl(url)
                                                            : TConnectionParams::FromEnvironment();
                return Complete(commands, arguments.mid(i + 1), params, out);
            } catch (const EDatabaseError&) {
                return kExitOk;
            }
        } else if (!name.isEmpty()) {
            rest << a;
        } else if (!a.startsWith(QLatin1Char('-'))) {
            name = a;
        } else if (!helpWanted) {
            err << "horlo: nepoznat argument \"" << a << "\"\n";
            return UsageMistake(err, general);
        }
    }
    const auto command =
        std::find_if(commands.begin(), commands.end(), [&](const TCliCommand& c) { return c.name == name; });
    if (helpWanted) {
        // after a command, that command's part of the help
        if (command == commands.end()) {
            out << Help(commands);
        } else {
            out << "Upotreba:\n" << command->help;
            out << "Sve komande i opcije: horlo --help\n";
        }
        return kExitOk;
    }
    if (urlGiven && fileGiven) {
        err << "horlo: --db i --db-file ne mogu zajedno\n";
        return UsageMistake(err, general);
    }
    if (command == commands.end()) {
        QStringList names;
        for (const TCliCommand& c : commands)
            names << c.name;
        err << (name.isEmpty() ? QStringLiteral("horlo: nedostaje komanda\n")
                               : QStringLiteral("horlo: nepoznata komanda \"%1\"\n").arg(name))
            << "Komande: " << names.join(QStringLiteral(", ")) << '\n';
        return UsageMistake(err, general);
    }
    const TCliRun run = command->parse(rest, err);
    if (!run) return UsageMistake(err, command->Usage(rest));

    TZConnection connection;
    try {
        connection.SetParams(fileGiven  ? TConnectionParams::FromFile(file)
                             : urlGiven ? TConnectionParams::FromUrl(url)
                                        : TConnectionParams::FromEnvironment());
        connection.Connect();
        // a database of another schema version is no database for this program
        const QString refusal =
            command->anySchema ? QString() : SchemaRefusal(DatabaseSchemaVersion(connection));
        if (!refusal.isEmpty()) {
            err << "horlo: " << refusal << '\n';
            return kExitUsage;
        }
    } catch (const EDatabaseError& e) {
        err << "horlo: " << e.Message() << '\n';
        return kExitUsage;
    }
    TCliIO io{out, err, showProgress, terminal};
    try {
        const int status = run(connection, io);
        // output that did not reach its file (a full disk) is a failure, not a result
        out.flush();
        if (out.status() != QTextStream::Ok) {
            err << "horlo: izlaz nije upisan do kraja (pun disk ili zatvoren izlaz)\n";
            return kExitFailed;
        }
        return status;
    } catch (const EDatabaseError& e) {
        out.flush();
        err << "horlo: " << e.Message() << '\n';
        return kExitFailed;
    } catch (const EConvertError& e) {
        out.flush();
        err << "horlo: " << e.Message() << '\n';
        return kExitFailed;
    }
}
