// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/ConsoleArguments.h"

#include <array>

namespace {

// Qt's options that take a value and those that do not, which QApplication
// takes out of the arguments itself.
constexpr std::array kQtValueOptions{"platform",        "platformpluginpath",
                                     "platformtheme",   "plugin",
                                     "qwindowgeometry", "qwindowicon",
                                     "qwindowtitle",    "style",
                                     "stylesheet",      "session",
                                     "display",         "geometry"};
constexpr std::array kQtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// "-name" or "--name", with "=value" or not.
bool IsQtOption(const QString& argument, bool& takesValue, bool& hasValue) {
    if (!argument.startsWith(QLatin1Char('-'))) return false;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    hasValue = name.contains(QLatin1Char('='));
    name = name.section(QLatin1Char('='), 0, 0);
    for (const char* option : kQtValueOptions)
        if (name == QLatin1String(option)) {
            takesValue = true;
            return true;
        }
    for (const char* flag : kQtFlags)
        if (name == QLatin1String(flag) && !hasValue) {
            takesValue = false;
            return true;
        }
    return false;
}

TConsoleArguments Refused(QString error) {
    TConsoleArguments refused;
    refused.action = TConsoleArguments::TAction::Refused;
    refused.error = std::move(error);
    return refused;
}

} // namespace

TConsoleArguments ParseConsoleArguments(const QStringList& arguments) {
    TConsoleArguments parsed;
    const QStringList valueOptions{QStringLiteral("--module"),     QStringLiteral("--db"),
                                   QStringLiteral("--db-file"),    QStringLiteral("--search"),
                                   QStringLiteral("--screenshot"), QStringLiteral("--screenshot-delay"),
                                   QStringLiteral("--print-pdf")};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            parsed.action = TConsoleArguments::TAction::Help;
            return parsed;
        }
        if (a == QLatin1String("--version") || a == QLatin1String("-v")) {
            parsed.action = TConsoleArguments::TAction::Version;
            return parsed;
        }
        if (a == QLatin1String("--ask-password")) {
            parsed.askPassword = true;
            continue;
        }
        bool takesValue = false, hasValue = false;
        if (IsQtOption(a, takesValue, hasValue)) {
            if (takesValue && !hasValue) ++i;
            continue;
        }
        const QString name = a.section(QLatin1Char('='), 0, 0);
        if (!valueOptions.contains(name)) return Refused(QStringLiteral("nepoznat argument \"%1\"").arg(a));
        QString value;
        if (a.size() > name.size()) {
            value = a.mid(name.size() + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return Refused(QStringLiteral("%1 traži vrednost").arg(name));
        }
        if (name == QLatin1String("--module")) {
            parsed.module = value;
        } else if (name == QLatin1String("--db")) {
            parsed.db = value;
        } else if (name == QLatin1String("--db-file")) {
            parsed.dbFile = value;
        } else if (name == QLatin1String("--screenshot")) {
            parsed.screenshot = value;
        } else if (name == QLatin1String("--print-pdf")) {
            parsed.printPdf = value;
        } else if (name == QLatin1String("--screenshot-delay")) {
            bool number = false;
            parsed.screenshotDelay = value.toInt(&number);
            if (!number || parsed.screenshotDelay < 0)
                return Refused(QStringLiteral("--screenshot-delay: \"%1\" nije broj milisekundi").arg(value));
        } else { // --search
            parsed.search = true;
            for (const QString& pair : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const qsizetype eq = pair.indexOf(QLatin1Char('='));
                if (eq <= 0 || pair.left(eq).trimmed().isEmpty())
                    return Refused(QStringLiteral("--search: \"%1\" nije oblika ključ=vrednost").arg(pair));
                parsed.searchKeys.append({pair.left(eq).trimmed(), pair.mid(eq + 1)});
            }
        }
    }
    if (!parsed.db.isEmpty() && !parsed.dbFile.isEmpty())
        return Refused(QStringLiteral("--db i --db-file ne mogu zajedno"));
    return parsed;
}

QString ConsoleHelp() {
    return QStringLiteral(
        "Upotreba: horlo-console [OPCIJE]\n"
        "\n"
        "Horlo konzola: učitava modul i prikazuje njegov snap-in.\n"
        "\n"
        "Opcije:\n"
        "  --db URL               Baza podataka: mysql://korisnik:lozinka@host:port/baza (inače\n"
        "                         HORLO_DB ili privatni server); posebni znaci u korisniku i\n"
        "                         lozinci pišu se kodirani (@ kao %40).\n"
        "  --db-file FILE         URL baze iz datoteke (red HORLO_DB=URL ili sam URL), da\n"
        "                         lozinka ne bude na komandnoj liniji.\n"
        "  --ask-password         Lozinka se unosi pri prijavi.\n"
        "  --module PATH          Biblioteka modula (podrazumevano libhorlo.so instalacije, pa\n"
        "                         lib/libhorlo.so gradnje pored programa).\n"
        "  --search KEYS          Uslovi pretrage na početku: kljuc=vrednost;kljuc=vrednost.\n"
        "                         Ključevi su redovi navigatora modula; Horlo ima employee,\n"
        "                         eventtype, datefrom, dateto, afterhour i beforehour;\n"
        "                         employee je kod, \"Prezime Ime\" ili \"Ime Prezime\".\n"
        "  --print-pdf FILE       Štampa prikazani spisak (posle --search) u PDF datoteku, bez\n"
        "                         prozora, i završava rad.\n"
        "  --screenshot FILE      Snima ekran u datoteku posle pokretanja i završava rad.\n"
        "  --screenshot-delay MS  Koliko milisekundi se čeka pre snimka (podrazumevano 1000).\n"
        "  --help                 ovaj tekst\n"
        "  --version              verzija programa\n"
        "\n"
        "Datumi se upisuju kao gggg-mm-dd ili dd.mm.gggg (i d.m.gggg). Qt-ove opcije\n"
        "(-platform, -style, ...) prosleđuju se Qt-u.\n"
        "\n"
        "Izlazni status: 0 sve je uspelo (i otkazana prijava), 1 posao nije uspeo (modul\n"
        "se ne učitava, PDF nije upisan), 2 pogrešna upotreba (nepoznat argument, ključ\n"
        "ili vrednost pretrage), nema baze ili nema ekrana.\n");
}
