#include "cli/HorloCli.h"

#include "cli/CliCommand.h"
#include "host/data/Database.h"
#include "host/data/SysUtils.h"
#include "module/data/SchemaVersion.h"

#include "HorloVersion.h"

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

namespace {

// The groups of commands, in the order of the help text.
std::vector<TCliCommand> Commands() {
    std::vector<TCliCommand> all;
    for (auto group : {ImportCommands, PointCommands, DeviceCommands, EmployeeCommands, EventCommands,
                       AttendanceCommands, ReportCommands, HistoryCommands, SettingsCommands, DbCommands})
        for (TCliCommand& command : group())
            all.push_back(std::move(command));
    return all;
}

QString Help(const std::vector<TCliCommand>& commands) {
    QString help = QStringLiteral("Upotreba: horlo [--db URL] KOMANDA [ARGUMENTI]\n"
                                  "\n"
                                  "Komande:\n");
    for (const TCliCommand& command : commands)
        help += command.help;
    help += QStringLiteral("\n"
                           "Opcije:\n"
                           "  --db URL  baza podataka: mysql://korisnik:lozinka@host:port/baza\n"
                           "            (bez nje: promenljiva HORLO_DB, pa privatni server koji\n"
                           "            pokreće scripts/run); čvorovi klastera redom kojim se\n"
                           "            pokušavaju: mysql://korisnik:lozinka@host1:port,host2:port/baza;\n"
                           "            ?timeout=SEKUNDE: najduže čekanje na odgovor servera (60)\n"
                           "  --help    ovaj tekst\n"
                           "  --version verzija programa\n"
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

} // namespace

int RunHorloCli(const QStringList& arguments, QTextStream& out, QTextStream& err, bool showProgress) {
    const std::vector<TCliCommand> commands = Commands();
    const QString help = Help(commands);
    QString url, name;
    QStringList rest; // the command's own arguments
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << help;
            return kExitOk;
        } else if (a == QLatin1String("--version")) {
            out << "horlo " << kHorloVersion << '\n';
            return kExitOk;
        } else if (a == QLatin1String("--db") && i + 1 < arguments.size()) {
            url = arguments[++i];
        } else if (a.startsWith(QLatin1String("--db="))) {
            url = a.mid(5);
        } else if (!name.isEmpty()) {
            rest << a;
        } else if (!a.startsWith(QLatin1Char('-'))) {
            name = a;
        } else {
            err << "horlo: nepoznat argument \"" << a << "\"\n" << help;
            return kExitUsage;
        }
    }
    const TCliCommand* command = nullptr;
    for (const TCliCommand& c : commands)
        if (c.name == name) command = &c;
    if (!command) {
        err << (name.isEmpty() ? QStringLiteral("horlo: nedostaje komanda\n")
                               : QStringLiteral("horlo: nepoznata komanda \"%1\"\n").arg(name))
            << help;
        return kExitUsage;
    }
    const TCliRun run = command->parse(rest, err);
    if (!run) {
        err << help;
        return kExitUsage;
    }

    TZConnection connection;
    try {
        connection.SetParams(url.isEmpty() ? TConnectionParams::FromEnvironment()
                                           : TConnectionParams::FromUrl(url));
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
    TCliIO io{out, err, showProgress};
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
