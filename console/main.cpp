// horlo-console: the host console. It loads a module library, asks it for its
// snap-in and shows the snap-in's navigator and viewer, offering the module
// the console's services (connection, employee chooser, date picker, print wizard).
#include "console/ConsoleServices.h"
#include "console/ConsoleStrings.h"
#include "console/ConsoleWindow.h"
#include "console/ModuleLoader.h"
#include "console/PrintWizard.h"
#include "host/data/SysUtils.h"
#include "host/ui/Application.h"
#include "host/ui/Dialogs.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "HorloVersion.h"

namespace {

void PrintError(const QString& message) {
    std::fprintf(stderr, "horlo-console: %s\n", message.toLocal8Bit().constData());
}

// Errors before the window is there: always on stderr, and in a box when someone can see it.
void StartupError(const QString& message) {
    PrintError(message);
    if (!TDialogScript::Unattended()) ShowError(message);
}

} // namespace

int main(int argc, char** argv) {
    // answered before the application is made, which needs a display
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("horlo-console %s\n", kHorloVersion);
            return 0;
        }
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("horlo-console"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kHorloVersion));
    QLocale::setDefault(QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia));
    QGuiApplication::setApplicationDisplayName(_CON_APP_CAP);
    // without a screen nobody can answer a box: boxes take their defaults
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        TDialogScript::SetUnattended(true);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Horlo konzola: učitava modul i prikazuje njegov snap-in."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption moduleOption(QStringLiteral("module"), QStringLiteral("Biblioteka modula."),
                                          QStringLiteral("PATH"), TModuleLoader::DefaultPath());
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral(
            "Baza podataka: mysql://korisnik:lozinka@host:port/baza (inače HORLO_DB ili privatni server)."),
        QStringLiteral("URL"));
    const QCommandLineOption askPasswordOption(QStringLiteral("ask-password"),
                                               QStringLiteral("Lozinka se unosi pri prijavi."));
    const QCommandLineOption searchOption(
        QStringLiteral("search"),
        QStringLiteral("Uslovi pretrage na početku: kljuc=vrednost;kljuc=vrednost."), QStringLiteral("KEYS"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Snima ekran u datoteku posle pokretanja i završava rad."), QStringLiteral("FILE"));
    const QCommandLineOption delayOption(
        QStringLiteral("screenshot-delay"),
        QStringLiteral("Koliko milisekundi se čeka pre snimka (podrazumevano 1000)."), QStringLiteral("MS"),
        QStringLiteral("1000"));
    const QCommandLineOption printPdfOption(
        QStringLiteral("print-pdf"),
        QStringLiteral(
            "Štampa prikazani spisak (posle --search) u PDF datoteku, bez prozora, i završava rad."),
        QStringLiteral("FILE"));
    parser.addOptions({moduleOption, dbOption, askPasswordOption, searchOption, screenshotOption, delayOption,
                       printPdfOption});
    if (!parser.parse(app.arguments())) {
        PrintError(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(printPdfOption)) TPrintWizard::SetPdfOutput(parser.value(printPdfOption));

    TConnectionParams params;
    try {
        params = parser.isSet(dbOption) ? TConnectionParams::FromUrl(parser.value(dbOption))
                                        : TConnectionParams::FromEnvironment();
    } catch (const EDatabaseError& e) {
        StartupError(e.Message());
        return 2;
    }

    TModuleLoader loader;
    ISnapinFactory* factory = nullptr;
    try {
        factory = loader.Load(parser.value(moduleOption));
    } catch (const EModuleError& e) {
        StartupError(e.Message());
        return 3;
    }

    auto security = std::make_shared<TSecurityService>(params, parser.isSet(askPasswordOption));
    auto console = std::make_shared<TConsole>();
    console->AddService(ISecurityService::IID, security);
    console->AddService(IEmployeeChooser::IID, std::make_shared<TEmployeeChooser>(security));

    int result = 0;
    {
        TConsoleWindow window(console, params.ToDisplayString());
        bool screenshotTaken = false;
        if (parser.isSet(screenshotOption)) {
            // armed before the snap-in opens, so that a box shown meanwhile is in the picture
            const QString file = parser.value(screenshotOption);
            QTimer::singleShot(parser.value(delayOption).toInt(), &window, [&window, &screenshotTaken, file] {
                QPixmap shot;
                if (QScreen* screen = QGuiApplication::primaryScreen()) shot = screen->grabWindow(0);
                if (shot.isNull() || TDialogScript::Unattended()) shot = window.grab();
                if (!shot.save(file)) PrintError(QStringLiteral("cannot write ") + file);
                screenshotTaken = true;
                QCoreApplication::exit(0); // also ends a box's own loop
            });
        }
        window.show();
        try {
            window.OpenSnapin(factory->GetSnapin(console));
        } catch (const std::exception& e) {
            StartupError(QString::fromLocal8Bit(e.what()));
            return 3;
        }
        if (security->LoginCancelled()) {
            // whoever cancels the login at start-up wants no console without its database
            PrintError(_CON_LOGIN_CANCELLED_ERR);
            window.CloseSnapin();
            return 0;
        }
        if (parser.isSet(searchOption) && !screenshotTaken) window.PresetSearch(parser.value(searchOption));
        window.UpdateStatus();
        if (parser.isSet(printPdfOption)) {
            // print what the viewer shows and stop
            const QString file = parser.value(printPdfOption);
            QFile::remove(file);
            Guarded([&window] { window.Print(); });
            result = QFile::exists(file) ? 0 : 1;
        } else if (!screenshotTaken) {
            result = app.exec();
        }
        window.CloseSnapin();
    }
    // with nobody to see the boxes, what they said goes to stderr
    if (TDialogScript::Unattended())
        for (const TShownDialog& shown : TDialogScript::Shown())
            if (shown.kind == QLatin1String("error") || shown.kind == QLatin1String("warning"))
                PrintError(shown.text);
    // the module lets its factory, snap-in and console go, then its data module
    loader.Unload();
    return result;
}
