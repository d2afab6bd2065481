// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of the host framework shown to users (Serbian, Latin script).
// UTF-8 constants, so that they are there before any code runs, whatever
// order a library starts its files in; they convert to QString where used.
#pragma once

inline constexpr char _YES_CAP[] = "Da";
inline constexpr char _NO_CAP[] = "Ne";

inline constexpr char _CMN_FIELD_REQUIRED_ERR[] = "Polje \"%s\" mora imati vrednost.";
inline constexpr char _CMN_FIELD_INVALIDE_ERR[] =
    "Vrednost polja \"%s\" nije ispravna ili već postoji u drugom zapisu.";
inline constexpr char _CMN_NO_MODULE[] = "Modul \"%s\" nije dostupan.";
inline constexpr char _CMN_MOD_SECURITY_NAME[] = "Bezbednost";
inline constexpr char _CMN_MOD_HR_RES_NAME[] = "Kadrovska evidencija";
inline constexpr char _CMN_PRINT_WIZ_NAME[] = "Čarobnjak za štampu";
inline constexpr char _CMN_DELETE_REFUSED_ERR[] = "Zapis ne može da se izbriše jer ga koristi tabela \"%s\".";

inline constexpr char _CMN_DB_URL_ERR[] =
    "Neispravna adresa baze podataka \"%s\": %s. Oblik: "
    "mysql://korisnik:lozinka@host:port[,host:port...]/baza"
    "[?socket=PUTANJA&timeout=SEKUNDE]; posebni znaci u korisniku i lozinci pišu se kodirani: @ kao %%40, / "
    "kao "
    "%%2F, ? kao %%3F, # kao %%23, %% kao %%25 (i : u imenu korisnika kao %%3A).";
inline constexpr char _CMN_DB_URL_SHAPE_ERR[] = "nije tog oblika";
inline constexpr char _CMN_DB_URL_SERVER_ERR[] = "host ili port nije ispravan (port je broj od 1 do 65535)";
inline constexpr char _CMN_DB_URL_TIMEOUT_ERR[] = "timeout je broj sekundi od 1 do 3600";
inline constexpr char _CMN_DB_FILE_READ_ERR[] = "Datoteka %s ne može da se pročita: %s.";
inline constexpr char _CMN_DB_FILE_MISSING[] = "ne postoji";
inline constexpr char _CMN_DB_FILE_DENIED[] = "nema prava čitanja";
inline constexpr char _CMN_DB_FILE_UNSET_ERR[] =
    "HORLO_DB u %s nije postavljen (upišite HORLO_DB=mysql://korisnik:lozinka@host:port/baza).";
inline constexpr char _CMN_DB_CONNECT_ERR[] = "Veza sa bazom podataka ne može da se uspostavi.";
inline constexpr char _CMN_DB_CONNECT_FMT[] = "Veza sa bazom podataka %s ne može da se uspostavi: %s";
inline constexpr char _CMN_DB_NOT_CONNECTED_ERR[] = "Nema veze sa bazom podataka.";
inline constexpr char _CMN_DB_LOST_ERR[] = "Veza sa bazom podataka je prekinuta; ništa nije sačuvano.";
inline constexpr char _CMN_DB_LOST_AT_COMMIT_ERR[] =
    "Veza sa bazom podataka je prekinuta dok su se izmene potvrđivale; nije poznato da li su sačuvane.";
inline constexpr char _CMN_DB_NOT_SYNCED_FMT[] =
    "čvor klastera nije usklađen sa ostalima (detalj: stanje %s, wsrep_ready %s)";
inline constexpr char _CMN_DB_STREAMING_ERR[] =
    "Veza sa bazom podataka je zauzeta čitanjem dugog rezultata; pokušajte ponovo kad se završi.";
inline constexpr char _CMN_DB_CONFLICT_ERR[] =
    "Drugi program je u isto vreme menjao iste podatke; ništa nije sačuvano. Pokušajte ponovo.";
inline constexpr char _CMN_DB_BUSY_FMT[] =
    "Drugi programi u isto vreme menjaju iste podatke; posao nije uspeo ni posle %d pokušaja i ništa nije "
    "sačuvano. Pokušajte ponovo.";
inline constexpr char _CMN_DB_DUPLICATE_FMT[] = "Takav zapis već postoji u bazi podataka (ključ \"%s\").";
inline constexpr char _CMN_DB_ROLLED_BACK_ERR[] =
    "Izmene su poništene jer deo posla nije uspeo; ništa nije sačuvano.";
inline constexpr char _CMN_DS_READ_ONLY_ERR[] = "Podaci \"%s\" mogu samo da se čitaju.";
inline constexpr char _CMN_DS_NOT_OPEN_ERR[] = "Podaci \"%s\" nisu otvoreni.";
inline constexpr char _CMN_DS_FIELD_NOT_FOUND_ERR[] = "Polje \"%s\" ne postoji.";
inline constexpr char _CMN_DS_ROW_NOT_FOUND_ERR[] = "Zapis više ne postoji u tabeli \"%s\"; osvežite prikaz.";
inline constexpr char _CMN_DS_NO_KEY_ERR[] = "Tabela \"%s\" nema ključ \"%s\" u upitu.";
inline constexpr char _CMN_DS_VALUE_ERR[] = "\"%s\" nije ispravna vrednost polja \"%s\".";
inline constexpr char _CMN_DATETIME_ERR[] = "\"%s\" nije ispravan datum i vreme (gggg-mm-dd čč:mm:ss).";

// User interface of the host framework.
inline constexpr char _CMN_WARNING_CAP[] = "Upozorenje";
inline constexpr char _CMN_ERROR_CAP[] = "Greška";
inline constexpr char _CMN_INFORMATION_CAP[] = "Obaveštenje";
inline constexpr char _CMN_CONFIRMATION_CAP[] = "Potvrda";
inline constexpr char _CMN_OK_CAP[] = "U redu";
inline constexpr char _CMN_CANCEL_CAP[] = "Otkaži";
inline constexpr char _CMN_SAVE_CHANGES_QST[] = "Sačuvati izmene?";
inline constexpr char _CMN_CLOSE_CAP[] = "Zatvori";
inline constexpr char _CMN_UNEXPECTED_ERR[] = "Neočekivana greška: %s";
inline constexpr char _CMN_SELECT_DATE_CAP[] = "Izbor datuma";
inline constexpr char _CMN_CHANGE_OPTIONS_CONF[] =
    "Vrednost je već izabrana. Želite li da izaberete drugu ili da je obrišete?";
inline constexpr char _CMN_CHOOSE_AGAIN_CAP[] = "Izaberi drugu";
inline constexpr char _CMN_CLEAR_CAP[] = "Obriši";
inline constexpr char _CMN_COLUMNS_CAP[] = "Kolone";
inline constexpr char _CMN_FIND_CAP[] = "Traži";
inline constexpr char _CMN_VLE_KEY_CAP[] = "Uslov";
inline constexpr char _CMN_VLE_VALUE_CAP[] = "Vrednost";
inline constexpr char _CMN_NAV_FIRST_CAP[] = "Prvi zapis";
inline constexpr char _CMN_NAV_PRIOR_CAP[] = "Prethodni zapis";
inline constexpr char _CMN_NAV_NEXT_CAP[] = "Sledeći zapis";
inline constexpr char _CMN_NAV_LAST_CAP[] = "Poslednji zapis";
inline constexpr char _CMN_NAV_INSERT_CAP[] = "Dodaj zapis";
inline constexpr char _CMN_NAV_DELETE_CAP[] = "Izbriši zapis";
inline constexpr char _CMN_NAV_POST_CAP[] = "Sačuvaj izmene";
inline constexpr char _CMN_NAV_CANCEL_CAP[] = "Odustani od izmena";
inline constexpr char _CMN_DELETE_RECORD_CONF[] = "Izbrisati izabrani zapis?";
inline constexpr char _CMN_FILE_WRITE_ERR[] = "Datoteka \"%s\" ne može da se upiše: %s";
