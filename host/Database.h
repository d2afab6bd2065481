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

#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

struct st_mysql;

// The one exception type of the data layer: server errors (with the server's
// message and error number), lost connections, refused writes and field checks.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message, unsigned errorCode = 0);
    QString Message() const { return m_message; }
    unsigned ErrorCode() const { return m_errorCode; }

private:
    QString m_message;
    unsigned m_errorCode;
};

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
};

// Where the server is: host and port, or a Unix socket.
struct TConnectionParams {
    QString host = QStringLiteral("localhost");
    int port = 0;
    QString socket;
    QString user;
    QString password;
    QString database;

    // mysql://user:password@host:port/database[?socket=/path/to/socket]
    static TConnectionParams FromUrl(const QString& url);
    // The private server that scripts/run starts ($HORLO_HOME or ~/.local/share/horlo).
    static TConnectionParams PrivateServer();
    // HORLO_DB when set, else the private server.
    static TConnectionParams FromEnvironment();
    QString ToDisplayString() const; // without the password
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

    void Connect();
    void Disconnect();
    bool Connected() const;

    // Statements. Each takes the connection's lock for its whole run.
    TResultSet Select(const QString& sql);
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

private:
    friend class TTransaction;
    void EnsureOpen();
    void Query(const QString& sql);
    [[noreturn]] void Fail();

    TConnectionParams m_params;
    st_mysql* m_mysql = nullptr;
    bool m_lost = false;
    std::unordered_map<std::thread::id, qint64> m_lastInsertIds; // per thread
    int m_transactionDepth = 0;
    bool m_rollbackOnly = false;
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

// Rows of one INSERT sent together, up to batchSize rows a statement, so that
// bulk writes cost a fraction of the round trips. Flush sends the rest.
class TBatchInsert {
public:
    // head: "INSERT INTO `table` VALUES "; each row: "(value, value, ...)".
    TBatchInsert(TZConnection& connection, QString head, int batchSize);
    void Add(const QString& row);
    void Flush();

private:
    TZConnection& m_connection;
    QString m_head;
    int m_batchSize;
    QStringList m_rows;
};

// SQL texts of dates: "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd".
QString SqlDateTime(const QDateTime& value);
QString SqlDate(const QDate& value);
