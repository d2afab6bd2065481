// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/data/Database.h"
#include "host/data/HostStrings.h"
#include "host/data/ZQuery.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(ConnectionParams, ParsesDatabaseUrls) {
    const auto p = TConnectionParams::FromUrl(QStringLiteral("mysql://ana:p%40ss@db.example:3307/horlo"));
    EXPECT_EQ(p.user, QStringLiteral("ana"));
    EXPECT_EQ(p.password, QStringLiteral("p@ss"));
    EXPECT_EQ(p.servers, (QList<TServerAddress>{{QStringLiteral("db.example"), 3307}}));
    EXPECT_EQ(p.database, QStringLiteral("horlo"));
    EXPECT_EQ(p.timeoutSeconds, 60);
    const auto s = TConnectionParams::FromUrl(QStringLiteral("mysql://root@localhost/h2?socket=/tmp/x.sock"));
    EXPECT_EQ(s.socket, QStringLiteral("/tmp/x.sock"));
    EXPECT_FALSE(s.ToDisplayString().contains(QStringLiteral("p@ss")));
    // the nodes of a cluster, tried in the order given
    const auto c = TConnectionParams::FromUrl(
        QStringLiteral("mysql://u:pw@n1:3306,10.0.0.2,[::1]:3310/horlo?timeout=5"));
    EXPECT_EQ(c.servers, (QList<TServerAddress>{{QStringLiteral("n1"), 3306},
                                                {QStringLiteral("10.0.0.2"), 0},
                                                {QStringLiteral("::1"), 3310}}));
    EXPECT_EQ(c.timeoutSeconds, 5);
    EXPECT_EQ(c.ToDisplayString(), QStringLiteral("u@n1:3306,10.0.0.2,[::1]:3310/horlo"));
    for (const char* bad : {"http://x/horlo", "mysql://host", "mysql://host/", "not a url", "mysql://a,,b/h",
                            "mysql://a:99999/h", "mysql://a:x/h", "mysql://a/h?timeout=0", "mysql://::1/h"})
        EXPECT_THROW(TConnectionParams::FromUrl(QString::fromLatin1(bad)), EDatabaseError) << bad;
}

// A refused URL is repeated without its password, also when the password's unencoded
// characters make the URL unreadable.
TEST(ConnectionParams, RefusedUrlsAreShownWithoutThePassword) {
    struct Case {
        const char* url;
        const char* shown;
    } cases[] = {
        {"mysql://horlo:S3cr3t/Pw@dbhost/x", "mysql://horlo:…@dbhost/x"},
        {"mysql://horlo:S3cr3t@Pw@dbhost/x", "mysql://horlo:…@dbhost/x"},
        {"mysql://horlo:S3c#r3t?x@dbhost/x", "mysql://horlo:…@dbhost/x"},
        {"mysql://horlo:1234/S3cr3t@dbhost", "mysql://horlo:…@dbhost"},
        {"mysql://horlo:S3cr3t@dbhost:99999/x", "mysql://horlo:…@dbhost:99999/x"},
        {"mysql://horlo:S3cr3t@dbhost/x?timeout=0", "mysql://horlo:…@dbhost/x?timeout=0"},
        {"mysql://horlo:S3cr3t/x", "mysql://horlo:…/x"}, // the '@' forgotten: a password where a port goes
        {"horlo:S3cr3t@dbhost", "horlo:…@dbhost"},
    };
    for (const Case& k : cases) {
        const QString url = QString::fromUtf8(k.url);
        EXPECT_EQ(TConnectionParams::WithoutPassword(url), QString::fromUtf8(k.shown)) << k.url;
        try {
            TConnectionParams::FromUrl(url);
            ADD_FAILURE() << "accepted " << k.url;
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(k.shown))) << e.what();
            EXPECT_FALSE(e.Message().contains(QStringLiteral("S3cr3t"))) << e.what();
        }
    }
    // what a message quotes, and only that: its own example stays whole
    EXPECT_EQ(TConnectionParams::WithoutPasswords(
                  QStringLiteral("nepoznat argument \"--dbx=mysql://a:b c@h/x\" (oblik mysql://k:l@h/b)")),
              QStringLiteral("nepoznat argument \"--dbx=mysql://a:…@h/x\" (oblik mysql://k:l@h/b)"));
}

// The file of --db-file: an environment file's HORLO_DB or the URL alone; a file
// without one names the file and the variable.
TEST(ConnectionParams, ReadsTheUrlFromAFile) {
    QTemporaryDir dir;
    struct Case {
        const char* text;
        const char* user; // nullptr: refused, with the message
        const char* says;
    } cases[] = {
        {"# baza\nHORLO_HOME=/x\nHORLO_DB=mysql://ana:p%40ss@db/horlo\n", "ana", nullptr},
        {"HORLO_DB=\"mysql://ana:pw@db/horlo\"", "ana", nullptr},
        {"\n  mysql://bojan@db/horlo  \n", "bojan", nullptr},
        {"HORLO_DB=mysql://ana@db/a\nHORLO_DB=mysql://vera@db/b\n", "vera", nullptr},
        {"# HORLO_DB=mysql://korisnik:lozinka@host/baza\nHORLO_DB=\n", nullptr,
         "HORLO_DB u %1 nije postavljen"},
        {"HORLO_DB=mysql://ana:S3cr3t@db:x/horlo", nullptr,
         "%1: Neispravna adresa baze podataka "
         "\"mysql://ana:…@db:x/horlo\""},
    };
    const QString path = dir.filePath(QStringLiteral("horlo.env"));
    for (const Case& k : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(k.text);
        file.close();
        try {
            const TConnectionParams p = TConnectionParams::FromFile(path);
            EXPECT_EQ(p.user, QString::fromUtf8(k.user ? k.user : "(refused)")) << k.text;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(k.user, nullptr) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(k.says ? k.says : "-").arg(path))) << e.what();
        }
    }
    EXPECT_THROW(TConnectionParams::FromFile(dir.filePath(QStringLiteral("nema"))), EDatabaseError);
}

TEST(Connection, ValuesRoundTripWithTheirTypes) {
    TestDatabase db;
    TZConnection& c = db.Connection();
    const QString name = QStringLiteral("O'Brajen \\ Đurđević");
    c.Execute(QStringLiteral(
                  "INSERT INTO employee (firstname, lastname, active, startworkingdate) VALUES (%1, %2, 'n', "
                  "'2020-02-29')")
                  .arg(c.Quote(QStringLiteral("Žika")), c.Quote(name)));
    const qint64 id = c.LastInsertId();
    EXPECT_GT(id, 0);
    const TResultSet rs =
        c.Select(QStringLiteral("SELECT employeeid, lastname, active, startworkingdate, vocation, "
                                "CAST('2024-03-01 07:30:05' AS DATETIME) AS t, 7.5 AS h "
                                "FROM employee WHERE lastname = %1")
                     .arg(c.Quote(name)));
    ASSERT_EQ(rs.rows.size(), 1u);
    const auto& row = rs.rows[0];
    EXPECT_EQ(row[0].toLongLong(), id);
    EXPECT_EQ(row[1].toString(), name);
    EXPECT_EQ(rs.columns[2].fieldType, TFieldType::Boolean);
    EXPECT_EQ(row[2].toBool(), false);
    EXPECT_EQ(row[3].toDate(), QDate(2020, 2, 29));
    EXPECT_TRUE(row[4].isNull());
    EXPECT_EQ(row[5].toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(7, 30, 5), Qt::UTC));
    EXPECT_DOUBLE_EQ(row[6].toDouble(), 7.5);
    EXPECT_EQ(rs.columns[1].orgTable, QStringLiteral("employee"));
    EXPECT_TRUE(rs.columns[5].orgTable.isEmpty());
}

TEST(Connection, ServerErrorsCarryTheServerMessage) {
    TestDatabase db;
    try {
        db.Connection().Execute(QStringLiteral("INSERT INTO nosuchtable VALUES (1)"));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nosuchtable"))) << e.what();
        EXPECT_EQ(e.ErrorCode(), 1146u);
    }
}

// A streamed result: rows in order, a stop part-way leaves the connection
// usable, and a statement between its rows is refused instead of breaking it.
TEST(Connection, StreamedResultsStopCleanlyAndRefuseStatementsBetweenRows) {
    TestDatabase db;
    TZConnection& c = db.Connection();
    const QString numbers = QStringLiteral("SELECT seq FROM seq_1_to_10000");
    qint64 sum = 0, columns = 0;
    c.SelectEach(
        numbers, [&](const std::vector<TColumnInfo>& info) { columns = qint64(info.size()); },
        [&](std::vector<QVariant>& row) {
            sum += row[0].toLongLong();
            return true;
        });
    EXPECT_EQ(columns, 1);
    EXPECT_EQ(sum, 10000LL * 10001 / 2);
    int taken = 0;
    c.SelectEach(numbers, {}, [&](std::vector<QVariant>&) {
        if (++taken == 1) {
            EXPECT_THROW(c.Select(QStringLiteral("SELECT 1")), EDatabaseError);
        }
        return taken < 3;
    });
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(c.Select(QStringLiteral("SELECT 2")).rows.at(0).at(0).toInt(), 2);
}

TEST(Connection, UsedFromTwoThreadsAtOnce) {
    TestDatabase db;
    TZConnection& c = db.Connection();
    std::atomic<int> failures{0};
    auto worker = [&](int who) {
        for (int i = 0; i < 150; ++i) {
            try {
                c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('t%1-%2')")
                              .arg(who)
                              .arg(i));
                const TResultSet rs =
                    c.Select(QStringLiteral("SELECT COUNT(*) FROM workingstate WHERE description "
                                            "LIKE 't%1-%%'")
                                 .arg(who));
                if (rs.rows.size() != 1 || rs.rows[0][0].toInt() != i + 1) ++failures;
            } catch (const EDatabaseError&) {
                ++failures;
            }
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(c.Select(QStringLiteral("SELECT COUNT(*) FROM workingstate")).rows[0][0].toInt(), 300);
}

// A live insert reads back its own key while another thread inserts elsewhere.
TEST(Connection, InsertedKeysBelongToTheStatementThatMadeThem) {
    TestDatabase db;
    TZConnection& c = db.Connection();
    c.Execute(QStringLiteral("ALTER TABLE workingstate AUTO_INCREMENT = 1000000"));
    constexpr int kRows = 300;
    std::atomic<int> wrongCardKeys{0}, wrongStateKeys{0}, failures{0};
    std::thread cards([&] {
        try {
            TZQuery q(&c);
            q.SetSQL(QStringLiteral("SELECT * FROM employeecard"));
            q.Open();
            for (int i = 1; i <= kRows; ++i) {
                q.Append();
                q.FieldByName(QStringLiteral("cardcode"))->SetAsInteger(i);
                q.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("K%1").arg(i));
                q.Post();
                const qint64 key = q.FieldByName(QStringLiteral("employeecardid"))->AsLargeInt();
                const TResultSet rs = c.Select(
                    QStringLiteral("SELECT employeecardid FROM employeecard WHERE cardcode = %1").arg(i));
                if (rs.rows.size() != 1 || rs.rows[0][0].toLongLong() != key) ++wrongCardKeys;
            }
        } catch (const EDatabaseError&) {
            ++failures;
        }
    });
    std::thread states([&] {
        try {
            for (int i = 1; i <= kRows; ++i) {
                qint64 key = -1;
                c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('s%1')").arg(i),
                          &key);
                const qint64 lastOfThisThread = c.LastInsertId();
                const TResultSet rs = c.Select(
                    QStringLiteral("SELECT workingstateid FROM workingstate WHERE description = 's%1'")
                        .arg(i));
                if (rs.rows.size() != 1 || rs.rows[0][0].toLongLong() != key || lastOfThisThread != key)
                    ++wrongStateKeys;
            }
        } catch (const EDatabaseError&) {
            ++failures;
        }
    });
    cards.join();
    states.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrongCardKeys.load(), 0);
    EXPECT_EQ(wrongStateKeys.load(), 0);
}

TEST(Connection, TransactionKeepsOtherThreadsOutAndRollsBackUnlessCommitted) {
    TestDatabase db;
    TZConnection& c = db.Connection();
    std::atomic<bool> started{false};
    std::thread other;
    {
        TTransaction t(c);
        c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('inside')"));
        other = std::thread([&] {
            started = true;
            // waits for the guard, so it is not rolled back with the transaction
            c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('outside')"));
        });
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } // not committed
    other.join();
    const TResultSet rs = c.Select(QStringLiteral("SELECT description FROM workingstate"));
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.rows[0][0].toString(), QStringLiteral("outside"));

    {
        TTransaction outer(c);
        c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('a')"));
        {
            TTransaction inner(c); // joins the outer one and fails
        }
        EXPECT_THROW(outer.Commit(), EDatabaseError);
    }
    EXPECT_EQ(c.Select(QStringLiteral("SELECT COUNT(*) FROM workingstate")).rows[0][0].toInt(), 1);
}

// A session that died outside a transaction is replaced on the next statement (a
// read runs again on the new one); inside a transaction the work is lost, said
// in Serbian with the client's text as a detail, and RunInTransaction runs it
// again on a new session.
TEST(Connection, LostConnectionGivesAClearErrorAndReconnectsOutsideTransactions) {
    TestDatabase db;
    TZConnection& c = db.Connection();
    auto admin = db.NewConnection();
    auto kill = [&] {
        const qint64 id = c.Select(QStringLiteral("SELECT CONNECTION_ID()")).rows[0][0].toLongLong();
        admin->Execute(QStringLiteral("KILL CONNECTION %1").arg(id));
        return id;
    };
    const qint64 first = kill();
    EXPECT_NE(c.Select(QStringLiteral("SELECT CONNECTION_ID()")).rows[0][0].toLongLong(), first);
    kill();
    try {
        c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('lost')"));
        FAIL() << "the lost connection went unnoticed";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(_CMN_DB_LOST_ERR) + QStringLiteral(" Server ")))
            << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("(detalj: "))) << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral(".."))) << e.what();
    }
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(c.Select(QStringLiteral("SELECT 2")).rows[0][0].toInt(), 2); // opened again
    EXPECT_TRUE(c.Connected());

    try {
        TTransaction t(c);
        c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('half')"));
        kill();
        c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('rest')"));
        t.Commit();
        FAIL() << "the lost connection went unnoticed";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Kind(), EDatabaseError::TKind::SessionLost);
    }
    EXPECT_EQ(c.Select(QStringLiteral("SELECT COUNT(*) FROM workingstate")).rows[0][0].toInt(), 0);

    int attempts = 0;
    RunInTransaction(c, [&] {
        c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('once')"));
        if (++attempts == 1) kill();
        c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('twice')"));
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(c.Select(QStringLiteral("SELECT COUNT(*) FROM workingstate")).rows[0][0].toInt(), 2);

    // a session that sat idle is asked first: one that died meanwhile is replaced
    // before a write is sent on it
    c.IdleCheck = std::chrono::milliseconds(0);
    kill();
    c.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('after')"));
    EXPECT_EQ(c.Select(QStringLiteral("SELECT COUNT(*) FROM workingstate")).rows[0][0].toInt(), 3);

    TConnectionParams gone = db.Params();
    gone.socket = QStringLiteral("/nonexistent/mysqld.sock");
    try {
        TZConnection(gone).Connect();
        FAIL() << "connected to no server";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(
            QStringLiteral(": server ne radi ili ne prima veze na toj adresi (detalj: Can't connect")))
            << e.what();
    }
}

// Two sessions that take two rows in opposite orders deadlock; the one the server
// chose is undone and runs again, so both commit exactly once.
TEST(Connection, ConflictingTransactionsRunAgainFromTheirStartAndGiveUpInTheirWords) {
    TestDatabase db;
    db.Connection().Execute(QStringLiteral("INSERT INTO horlolock (name) VALUES ('a'), ('b')"));
    auto first = db.NewConnection(), second = db.NewConnection();
    std::atomic<int> attempts{0}, holding{0};
    auto take = [&](TZConnection& c, const char* one, const char* other) {
        RunInTransaction(c, [&] {
            const bool firstAttempt = ++attempts <= 2;
            c.Execute(QStringLiteral("UPDATE horlolock SET taken = taken + 1 WHERE name = '%1'").arg(one));
            if (firstAttempt) {
                ++holding;
                while (holding < 2)
                    std::this_thread::yield();
            }
            c.Execute(QStringLiteral("UPDATE horlolock SET taken = taken + 1 WHERE name = '%1'").arg(other));
        });
    };
    std::thread a([&] { take(*first, "a", "b"); });
    take(*second, "b", "a");
    a.join();
    EXPECT_EQ(attempts.load(), 3);
    const TResultSet rs = db.Connection().Select(
        QStringLiteral("SELECT taken FROM horlolock WHERE name IN ('a', 'b') ORDER BY name"));
    EXPECT_EQ(rs.rows[0][0].toInt(), 2);
    EXPECT_EQ(rs.rows[1][0].toInt(), 2);

    // a row held longer than every attempt waits: the work fails whole, in words
    TConnectionParams quick = db.Params();
    quick.timeoutSeconds = 3; // lock waits of one second
    TZConnection waiting(quick);
    waiting.Connect();
    TTransaction holder(*first);
    first->Execute(QStringLiteral("UPDATE horlolock SET taken = 0 WHERE name = 'a'"));
    int tries = 0;
    try {
        RunInTransaction(waiting, [&] {
            ++tries;
            waiting.Execute(QStringLiteral("INSERT INTO workingstate (description) VALUES ('w')"));
            waiting.Execute(QStringLiteral("UPDATE horlolock SET taken = 9 WHERE name = 'a'"));
        });
        FAIL() << "the held row was written";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.ErrorCode(), 1205u);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Drugi programi"))) << e.what();
    }
    EXPECT_EQ(tries, 5);
    EXPECT_EQ(waiting.Select(QStringLiteral("SELECT COUNT(*) FROM workingstate")).rows[0][0].toInt(), 0);
}

// A TCP port that accepts connections and never answers, like a server that hangs.
struct SilentServer {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentServer() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 8) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no listening socket");
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { close(fd); }
};

TEST(Connection, HungServersAndStatementsEndAndTheNextServerIsTried) {
    TestDatabase db;
    SilentServer hung;
    TConnectionParams params = db.Params();
    params.timeoutSeconds = 1;
    params.servers.prepend({QStringLiteral("127.0.0.1"), hung.port});
    TZConnection c(params);
    QElapsedTimer timer;
    timer.start();
    c.Connect(); // the hung node first, then the next one
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(c.Select(QStringLiteral("SELECT COUNT(*) FROM employee")).rows[0][0].toInt(), 0);

    timer.restart();
    try {
        c.Select(QStringLiteral("SELECT SLEEP(5)"));
        FAIL() << "the statement outlived the timeout";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(_CMN_DB_LOST_ERR))) << e.what();
    }
    EXPECT_LT(timer.elapsed(), 4500);
    EXPECT_EQ(c.Select(QStringLiteral("SELECT 2")).rows[0][0].toInt(), 2); // connected again

    params.servers = {{QStringLiteral("127.0.0.1"), hung.port}};
    TZConnection none(params);
    EXPECT_THROW(none.Connect(), EDatabaseError);
}

TEST(Connection, LiteralsEscapeEveryText) {
    TestDatabase db;
    TZConnection& c = db.Connection();
    for (const QString& text :
         {QStringLiteral("a'b"), QStringLiteral("a\\'; DROP TABLE employee; --"),
          QStringLiteral("\"quoted\""), QStringLiteral("new\nline\0zero"), QStringLiteral("Ćirić")}) {
        const TResultSet rs = c.Select(QStringLiteral("SELECT %1").arg(c.Literal(text)));
        EXPECT_EQ(rs.rows[0][0].toString(), text);
    }
    EXPECT_EQ(c.Literal(QVariant()), QStringLiteral("NULL"));
    EXPECT_EQ(c.Literal(true), QStringLiteral("'y'"));
    EXPECT_EQ(c.Literal(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)),
              QStringLiteral("'2024-01-02 03:04:05'"));
    EXPECT_EQ(c.Select(QStringLiteral("SELECT COUNT(*) FROM employee")).rows.size(), 1u); // still there
}
