// SPDX-License-Identifier: GPL-3.0-or-later
// The host's database connection: one MariaDB Connector/C session shared by
// every query of the module, usable from the UI thread and a device listener
// thread alike.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct st_mysql;

// The one exception type of the data layer: server errors (with the server's
// message and error number), lost connections, refused writes and field checks.
class EDatabaseError : public std::runtime_error {
public:
    // What became of the session and of the work: a refused statement leaves
    // both; a lost session (a dead server, a cluster node that left the synced
    // cluster) or one that could not be opened undoes the open transaction; a
    // session lost while its COMMIT was under way leaves it unknown whether the
    // transaction was saved.
    enum class TKind { Statement, SessionLost, NotConnected, CommitUncertain };
    explicit EDatabaseError(const QString& message, unsigned errorCode = 0, TKind kind = TKind::Statement,
                            QString duplicateKey = {});
    QString Message() const { return m_message; }
    unsigned ErrorCode() const { return m_errorCode; }
    TKind Kind() const { return m_kind; }
    // Another session held or changed the same rows (a deadlock, a lock wait that
    // timed out, a cluster certification conflict): the transaction was undone
    // and may be run again from its start.
    bool IsConflict() const;
    // The unique key that a refused row repeats; empty for other errors.
    QString DuplicateKey() const { return m_duplicateKey; }

private:
    QString m_message;
    unsigned m_errorCode;
    TKind m_kind;
    QString m_duplicateKey;
};

// A client or server error said in Serbian: what it means, then the text that
// came with it as a detail ("Tabela ne postoji (detalj: Table 'x' doesn't exist)").
QString ServerErrorText(unsigned code, const QString& text);

enum class TFieldType {
    Unknown,
    String,
    Integer,
    SmallInt,
    LargeInt,
    Float,
    Boolean,
    Date,
    Time,
    DateTime,
    Bytes
};

// One column of a result, as the server describes it.
struct TColumnInfo {
    QString name;     // name in the result (alias)
    QString orgName;  // column of the underlying table, empty for expressions
    QString orgTable; // underlying table, empty for expressions
    QString table;    // the table's name in the statement (its alias), empty for expressions
    TFieldType fieldType = TFieldType::Unknown;
    int size = 0; // characters for texts
    bool notNull = false;
    bool autoIncrement = false;
    bool primaryKey = false;
};

struct TResultSet {
    std::vector<TColumnInfo> columns;
    std::vector<std::vector<QVariant>> rows;
    int ColumnIndex(const QString& name) const; // -1 when absent (case-insensitive)
    // A row's value of the named column; throws when the result has no such column.
    const QVariant& Value(size_t row, const QString& name) const;
};

struct TServerAddress {
    QString host;
    int port = 0; // 0: the client library's default
    bool operator==(const TServerAddress&) const = default;
    QString ToString() const; // host:port, [v6]:port
};

// Where the server is: one or more hosts (the nodes of a cluster, tried in
// order), or a Unix socket.
struct TConnectionParams {
    QList<TServerAddress> servers{{QStringLiteral("localhost"), 0}};
    QString socket;
    QString user;
    QString password;
    QString database;
    // The longest wait for the server's answer to one request (and for sending
    // one) before the connection counts as lost.
    int timeoutSeconds = 60;

    // mysql://user:password@host:port[,host:port...]/database[?socket=PATH&timeout=SECONDS]
    static TConnectionParams FromUrl(const QString& url);
    // The URL of a file that keeps it out of the process list: a line HORLO_DB=URL
    // (an environment file such as /etc/horlo/horlo.env) or the URL alone; blank
    // lines, # comments and other variables are passed over, the last URL counts.
    static TConnectionParams FromFile(const QString& path);
    // url fit to be printed: the password (or what, in a malformed url, may be one)
    // replaced by "…".
    static QString WithoutPassword(const QString& url);
    // A message with every URL that it quotes ("…": an argument it repeats) WithoutPassword.
    static QString WithoutPasswords(const QString& text);
    // The private server that scripts/run starts ($HORLO_HOME or ~/.local/share/horlo).
    static TConnectionParams PrivateServer();
    // HORLO_DB when set, else the private server.
    static TConnectionParams FromEnvironment();
    QString ToDisplayString() const; // without the password
    QString ToUrl() const;           // what FromUrl reads back, password included
};

// Column defaults of one table, as the database would fill them.
struct TTableDefaults {
    QHash<QString, QVariant> values; // lower-case column name -> default (absent: none)
};

class TZConnection {
public:
    TZConnection() = default;
    explicit TZConnection(TConnectionParams params);
    ~TZConnection();
    TZConnection(const TZConnection&) = delete;
    TZConnection& operator=(const TZConnection&) = delete;

    void SetParams(TConnectionParams params);
    const TConnectionParams& Params() const { return m_params; }

    // Tries the servers in order; the first that accepts the session and is ready
    // for work (a cluster node that is Synced) is used. On a cluster every read
    // (and every update and delete) of the session waits until the node has
    // applied what the cluster committed before it (causal reads).
    void Connect();
    void Disconnect();
    bool Connected() const;

    // Statements. Each takes the connection's lock for its whole run.
    TResultSet Select(const QString& sql);
    // A result read row by row as the server sends it, never held whole: columns
    // (when given) gets the columns first, then take each row; take returns false
    // to stop early. The connection runs nothing else until it returns.
    using TColumnsTaker = std::function<void(const std::vector<TColumnInfo>&)>;
    using TRowTaker = std::function<bool(std::vector<QVariant>& row)>;
    void SelectEach(const QString& sql, const TColumnsTaker& columns, const TRowTaker& take);
    // Affected (matched) rows. insertId receives the key that this statement's
    // INSERT assigned (0 when none), read before another thread's statement can run.
    quint64 Execute(const QString& sql, qint64* insertId = nullptr);
    // The key assigned by the last INSERT that the calling thread ran here.
    qint64 LastInsertId() const;
    // Runs a script of several statements separated by semicolons.
    void ExecuteScript(const QString& script);

    // Literals for SQL built by hand: every value that reaches a statement goes
    // through one of these.
    QString Escape(const QString& text) const;
    QString Quote(const QString& text) const; // 'text' with the connection's escaping
    QString Literal(const QVariant& value) const;

    TTableDefaults Defaults(const QString& table);

    std::recursive_mutex& Mutex() { return m_mutex; }
    int TransactionDepth() const { return m_transactionDepth; }

    // A session that has been idle this long is asked whether it still lives
    // before its next statement outside a transaction; a dead one is replaced by
    // one on the next server of the list, before any work is lost with it.
    std::chrono::milliseconds IdleCheck{1000};

private:
    friend class TTransaction;
    st_mysql* ConnectTo(const TServerAddress& server, QString& error);
    void ConnectFrom(int lost);
    void EnsureOpen();
    void Query(const QString& sql);
    void QueryAgainIfLost(const QString& sql);
    [[noreturn]] void Fail();
    [[noreturn]] void Fail(unsigned code, const QString& server);

    TConnectionParams m_params;
    st_mysql* m_mysql = nullptr;
    bool m_lost = false;
    int m_server = -1; // the server of the session in m_params.servers
    std::chrono::steady_clock::time_point m_lastUse;
    unsigned m_connectErrorCode = 0;
    std::unordered_map<std::thread::id, qint64> m_lastInsertIds; // per thread
    int m_transactionDepth = 0;
    bool m_rollbackOnly = false;
    bool m_streamTimeoutSet = false;
    bool m_streaming = false; // a SelectEach is between its rows
    QHash<QString, TTableDefaults> m_defaults;
    mutable std::recursive_mutex m_mutex;
};

// Holds the connection from BEGIN to COMMIT or ROLLBACK, so that no statement of
// another thread lands inside the transaction. Rolls back unless committed.
// Nested guards join the outermost transaction.
class TTransaction {
public:
    explicit TTransaction(TZConnection& connection);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void Commit();

private:
    TZConnection& m_connection;
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_outermost = false;
    bool m_done = false;
};

// How RunInTransaction runs work again.
struct TRetryPolicy {
    // A conflict runs the work again until this long has passed since it began;
    // zero: kTransactionAttempts times in all.
    std::chrono::milliseconds deadline{0};
    // The work reads again all that it depends on, so that a rerun finds what an
    // earlier attempt saved: it runs again also when the session was lost while
    // its COMMIT was under way (told so through TAttempt).
    bool rerunAfterUncertainCommit = false;
};

struct TAttempt {
    int number = 1;
    // The previous attempt's COMMIT was under way when its session was lost: it
    // may have been saved.
    bool afterUncertainCommit = false;
};

// Runs work (which returns a value or nothing; it may take the TAttempt) inside a
// transaction and commits it. When another session's work conflicts with it,
// everything is undone and the work runs again from its start after a short
// random pause, as the policy allows; then the conflict propagates. A session
// lost before the COMMIT (a dead server, a cluster's view change) undid the
// work: it runs again on a new session (on the next server of the list, waiting
// out a view change for a while). Nested inside another transaction it runs
// once: the outer one is undone and rerun as a whole. Work must not keep what it
// computed in an attempt that did not commit.
template <class F> auto RunInTransaction(TZConnection& connection, const TRetryPolicy& policy, F&& work);
template <class F> auto RunInTransaction(TZConnection& connection, F&& work) {
    return RunInTransaction(connection, TRetryPolicy{}, std::forward<F>(work));
}

// Rows of one INSERT sent together, up to batchSize rows a statement, so that
// bulk writes cost a fraction of the round trips. Flush sends the rest.
class TBatchInsert {
public:
    // head: "INSERT INTO `table` VALUES "; each row: "(value, value, ...)".
    TBatchInsert(TZConnection& connection, QString head, int batchSize);
    void Add(const QString& row);
    void Flush();
    // The key the first row of the first statement received (0 before any).
    qint64 FirstInsertId() const { return m_firstInsertId; }

private:
    TZConnection& m_connection;
    QString m_head;
    int m_batchSize;
    QStringList m_rows;
    qint64 m_firstInsertId = 0;
};

// SQL texts of dates: "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd".
QString SqlDateTime(const QDateTime& value);
QString SqlDate(const QDate& value);

namespace DatabaseDetail {
constexpr int kTransactionAttempts = 5;
// A cluster node that left (or a view change) is waited out this long at most
// before the work gives up, whatever the policy.
constexpr std::chrono::seconds kReconnectWindow{30};
void RunAttempts(TZConnection& connection, const TRetryPolicy& policy,
                 const std::function<void(const TAttempt&)>& attempt);

template <class F> decltype(auto) Invoke(F& work, const TAttempt& attempt) {
    if constexpr (std::is_invocable_v<F&, const TAttempt&>)
        return work(attempt);
    else
        return work();
}
} // namespace DatabaseDetail

template <class F> auto RunInTransaction(TZConnection& connection, const TRetryPolicy& policy, F&& work) {
    using Result = std::decay_t<decltype(DatabaseDetail::Invoke(work, TAttempt{}))>;
    if constexpr (std::is_void_v<Result>) {
        DatabaseDetail::RunAttempts(connection, policy,
                                    [&](const TAttempt& attempt) { DatabaseDetail::Invoke(work, attempt); });
    } else {
        std::optional<Result> result;
        DatabaseDetail::RunAttempts(connection, policy, [&](const TAttempt& attempt) {
            result.reset();
            result.emplace(DatabaseDetail::Invoke(work, attempt));
        });
        return std::move(*result);
    }
}