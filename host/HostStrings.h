// Texts of the host framework shown to users (Serbian, Latin script).
#pragma once

#include <QString>

inline const QString _YES_CAP = QStringLiteral("Da");
inline const QString _NO_CAP = QStringLiteral("Ne");

inline const QString _CMN_FIELD_REQUIRED_ERR = QStringLiteral("Polje \"%s\" mora imati vrednost.");
inline const QString _CMN_FIELD_INVALIDE_ERR =
    QStringLiteral("Vrednost polja \"%s\" nije ispravna ili već postoji u drugom zapisu.");
inline const QString _CMN_NO_MODULE = QStringLiteral("Modul \"%s\" nije dostupan.");
inline const QString _CMN_MOD_SECURITY_NAME = QStringLiteral("Bezbednost");
inline const QString _CMN_MOD_HR_RES_NAME = QStringLiteral("Kadrovska evidencija");
inline const QString _CMN_PRINT_WIZ_NAME = QStringLiteral("Čarobnjak za štampu");
inline const QString _CMN_DELETE_REFUSED_ERR =
    QStringLiteral("Zapis ne može da se izbriše jer ga koristi tabela \"%s\".");

inline const QString _CMN_DB_URL_ERR = QStringLiteral(
    "Neispravna adresa baze podataka \"%s\" (oblik: mysql://korisnik:lozinka@host:port/baza).");
inline const QString _CMN_DB_CONNECT_ERR = QStringLiteral("Veza sa bazom podataka ne može da se uspostavi.");
inline const QString _CMN_DB_CONNECT_FMT =
    QStringLiteral("Veza sa bazom podataka %s ne može da se uspostavi: %s");
inline const QString _CMN_DB_NOT_CONNECTED_ERR = QStringLiteral("Nema veze sa bazom podataka.");
inline const QString _CMN_DB_LOST_ERR =
    QStringLiteral("Veza sa bazom podataka je prekinuta; ništa nije sačuvano.");
inline const QString _CMN_DB_ROLLED_BACK_ERR =
    QStringLiteral("Izmene su poništene jer deo posla nije uspeo; ništa nije sačuvano.");
inline const QString _CMN_DS_READ_ONLY_ERR = QStringLiteral("Podaci \"%s\" mogu samo da se čitaju.");
inline const QString _CMN_DS_NOT_OPEN_ERR = QStringLiteral("Podaci \"%s\" nisu otvoreni.");
inline const QString _CMN_DS_FIELD_NOT_FOUND_ERR = QStringLiteral("Polje \"%s\" ne postoji.");
inline const QString _CMN_DS_ROW_NOT_FOUND_ERR =
    QStringLiteral("Zapis više ne postoji u tabeli \"%s\"; osvežite prikaz.");
inline const QString _CMN_DS_NO_KEY_ERR = QStringLiteral("Tabela \"%s\" nema ključ \"%s\" u upitu.");
inline const QString _CMN_DS_VALUE_ERR = QStringLiteral("\"%s\" nije ispravna vrednost polja \"%s\".");
inline const QString _CMN_FILE_WRITE_ERR = QStringLiteral("Datoteka \"%s\" ne može da se upiše: %s");
inline const QString _CMN_DATETIME_ERR =
    QStringLiteral("\"%s\" nije ispravan datum i vreme (gggg-mm-dd čč:mm:ss).");

// User interface of the host framework.
inline const QString _CMN_WARNING_CAP = QStringLiteral("Upozorenje");
inline const QString _CMN_ERROR_CAP = QStringLiteral("Greška");
inline const QString _CMN_INFORMATION_CAP = QStringLiteral("Obaveštenje");
inline const QString _CMN_CONFIRMATION_CAP = QStringLiteral("Potvrda");
inline const QString _CMN_OK_CAP = QStringLiteral("U redu");
inline const QString _CMN_CANCEL_CAP = QStringLiteral("Otkaži");
inline const QString _CMN_CLOSE_CAP = QStringLiteral("Zatvori");
inline const QString _CMN_UNEXPECTED_ERR = QStringLiteral("Neočekivana greška: %s");
inline const QString _CMN_SELECT_DATE_CAP = QStringLiteral("Izbor datuma");
inline const QString _CMN_CHANGE_OPTIONS_CONF =
    QStringLiteral("Vrednost je već izabrana. Želite li da izaberete drugu ili da je obrišete?");
inline const QString _CMN_CHOOSE_AGAIN_CAP = QStringLiteral("Izaberi drugu");
inline const QString _CMN_CLEAR_CAP = QStringLiteral("Obriši");
inline const QString _CMN_COLUMNS_CAP = QStringLiteral("Kolone");
inline const QString _CMN_FIND_CAP = QStringLiteral("Traži");
inline const QString _CMN_VLE_KEY_CAP = QStringLiteral("Uslov");
inline const QString _CMN_VLE_VALUE_CAP = QStringLiteral("Vrednost");
inline const QString _CMN_NAV_FIRST_CAP = QStringLiteral("Prvi zapis");
inline const QString _CMN_NAV_PRIOR_CAP = QStringLiteral("Prethodni zapis");
inline const QString _CMN_NAV_NEXT_CAP = QStringLiteral("Sledeći zapis");
inline const QString _CMN_NAV_LAST_CAP = QStringLiteral("Poslednji zapis");
inline const QString _CMN_NAV_INSERT_CAP = QStringLiteral("Dodaj zapis");
inline const QString _CMN_NAV_DELETE_CAP = QStringLiteral("Izbriši zapis");
inline const QString _CMN_NAV_POST_CAP = QStringLiteral("Sačuvaj izmene");
inline const QString _CMN_NAV_CANCEL_CAP = QStringLiteral("Odustani od izmena");
inline const QString _CMN_DELETE_RECORD_CONF = QStringLiteral("Izbrisati izabrani zapis?");
