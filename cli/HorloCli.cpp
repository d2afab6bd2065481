#include "cli/HorloCli.h"

#include "host/Database.h"
#include "module/data/HorloDMUnit.h"
#include "module/device/LogDownload.h"
#include "module/device/RawEventProcessing.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

const char* const kHelp = "Upotreba: horlo [--db URL] KOMANDA\n"
                          "\n"
                          "Komande:\n"
                          "  import    preuzima dnevnike svih uređaja čiji se dnevnik čita (redom po\n"
                          "            pristupnoj tački) i upisuje nove zapise; ide dalje i kad jedan\n"
                          "            uređaj ne uspe; ispisuje po red za svaku pristupnu tačku\n"
                          "  process   pretvara neobrađene zapise u događaje (kao \"Obrada\")\n"
                          "\n"
                          "Opcije:\n"
                          "  --db URL  baza podataka: mysql://korisnik:lozinka@host:port/baza\n"
                          "            (bez nje: promenljiva HORLO_DB, pa privatni server koji\n"
                          "            pokreće scripts/run)\n"
                          "  --help    ovaj tekst\n"
                          "\n"
                          "Izlazni status: 0 sve je uspelo, 1 neka pristupna tačka ili obrada nije\n"
                          "uspela, 2 pogrešna upotreba ili nema baze.\n";

// The one data module of the module, on the given connection, for one run.
struct DataModule {
    explicit DataModule(TZConnection& connection) {
        CreateHorloDM();
        HorloDM->SetZConnection(&connection);
    }
    ~DataModule() { DestroyHorloDM(); }
};

int Import(TZConnection& connection, QTextStream& out, QTextStream& err, bool showProgress) {
    DataModule dm(connection);
    HorloDM->HorloAccessPointZQ->Close();
    HorloDM->HorloAccessPointZQ->Open();
    TDeviceProtocol protocol(rsIdle);
    TEventImport chain(protocol, connection);
    chain.StopAtFailure = false;
    chain.SetAccessPoints(ReadableAccessPoints(*HorloDM->HorloAccessPointZQ));
    if (chain.AtEnd()) {
        out << "Nijedna pristupna tačka nema dnevnik za čitanje.\n";
        return kExitOk;
    }

    bool anyFailed = false;
    QTimer packetTicker, watchdogTicker;
    chain.OnDeviceFinished = [&](const TAccessPointInfo& ap, const TDownloadOutcome& outcome) {
        if (showProgress) err << "\r\033[K" << Qt::flush;
        out << ap.name << " (" << ap.localIp << ':' << ap.udpPort << "): ";
        if (outcome.ok) {
            out << outcome.blocks << " blokova pročitano, " << outcome.decoded.stored
                << " novih zapisa upisano";
            if (outcome.decoded.invalidTime > 0)
                out << ", " << outcome.decoded.invalidTime << " zapisa sa nemogućim vremenom preskočeno";
            out << '\n';
        } else {
            anyFailed = true;
            out << "GREŠKA: " << outcome.error << '\n';
        }
        out.flush();
    };
    chain.OnChainEnded = [&](bool) { QCoreApplication::exit(0); }; // namespace
    chain.Download().OnTickDue = [&](int delayMs) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&, delayMs] {
                QTimer::singleShot(delayMs, QCoreApplication::instance(), [&] { chain.MemPacketTick(); });
            },
            Qt::QueuedConnection);
    };
    QObject::connect(&packetTicker, &QTimer::timeout, [&] {
        chain.MemPacketTick();
        if (showProgress && chain.Running() && chain.Download().TotalBlocks() > 0)
            err << "\r\033[K" << chain.AccessPoints()[chain.Current()].name << ": "
                << chain.Download().BlocksDone() << '/' << chain.Download().TotalBlocks() << " blokova"
                << Qt::flush;
    });
    QObject::connect(&watchdogTicker, &QTimer::timeout, [&] { chain.ReplyWatchdogTick(); });
    packetTicker.start(10);
    watchdogTicker.start(100);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { chain.Begin(); }, Qt::QueuedConnection);
    QCoreApplication::exec();
    chain.Stop();
    return anyFailed ? kExitFailed : kExitOk;
}

int Process(TZConnection& connection, QTextStream& out, QTextStream& err, bool showProgress) {
    TRawEventProcessor processor(connection);
    if (showProgress)
        processor.OnProgress = [&](int position, int maximum) {
            err << "\r\033[K" << position << '/' << maximum << " zapisa" << Qt::flush;
        };
    const TProcessResult r = processor.Run();
    if (showProgress) err << "\r\033[K" << Qt::flush;
    out << "Upisano događaja: " << r.written;
    if (r.skipped > 0) out << " (" << r.skipped << " zapisa bez pristupne dozvole preskočeno)";
    out << '\n';
    return kExitOk;
}

} // namespace

int RunHorloCli(const QStringList& arguments, QTextStream& out, QTextStream& err, bool showProgress) {
    QString url, command;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kHelp;
            return kExitOk;
        } else if (a == QLatin1String("--db") && i + 1 < arguments.size()) {
            url = arguments[++i];
        } else if (a.startsWith(QLatin1String("--db="))) {
            url = a.mid(5);
        } else if (!a.startsWith(QLatin1Char('-')) && command.isEmpty()) {
            command = a;
        } else {
            err << "horlo: nepoznat argument \"" << a << "\"\n" << kHelp;
            return kExitUsage;
        }
    }
    if (command != QLatin1String("import") && command != QLatin1String("process")) {
        err << (command.isEmpty() ? QStringLiteral("horlo: nedostaje komanda\n")
                                  : QStringLiteral("horlo: nepoznata komanda \"%1\"\n").arg(command))
            << kHelp;
        return kExitUsage;
    }

    TZConnection connection;
    try {
        connection.SetParams(url.isEmpty() ? TConnectionParams::FromEnvironment()
                                           : TConnectionParams::FromUrl(url));
        connection.Connect();
    } catch (const EDatabaseError& e) {
        err << "horlo: " << e.Message() << '\n';
        return kExitUsage;
    }
    try {
        return command == QLatin1String("import") ? Import(connection, out, err, showProgress)
                                                  : Process(connection, out, err, showProgress);
    } catch (const EDatabaseError& e) {
        err << "horlo: " << e.Message() << '\n';
        return kExitFailed;
    }
}
