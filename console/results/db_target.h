// Which results database a program uses: the embedded SQLite file in the results folder, or a
// PostgreSQL server named by a connection string (--results-db, else the console's configuration).
#pragma once

#include <QString>
#include <optional>

namespace kestview::results {

struct DbTarget {
    enum class Engine { Sqlite, Postgres };
    Engine engine = Engine::Sqlite;
    QString path;  // SQLite: the database file
    // PostgreSQL: host (a name, a numeric address, or a socket folder), port (-1: the default),
    // database, user, password, and further libpq keywords as "key=value;key=value".
    QString host, database, user, password, options;
    int port = -1;

    // The target as a reader may see it: no password.
    QString display() const;
};

// $XDG_DATA_HOME/oru/results, the folder of the JSON records (created).
QString resultsFolder();
// $XDG_DATA_HOME/oru/results/results.db.
QString defaultDatabasePath();
// The console's configuration ($XDG_CONFIG_HOME/oru/kestview.conf): [results] database=URL.
QString configuredDatabase();

// "postgresql://user:password@host:port/database?connect_timeout=5&host=/socket/dir",
// "sqlite:///path/results.db" or "sqlite:PATH"; empty: the configured one, else the default file.
std::optional<DbTarget> parseDbTarget(const QString& text, QString& error);
// The command line's text when given, else the configuration's, else the default.
std::optional<DbTarget> chooseDbTarget(const QString& commandLine, QString& error);

}  // namespace kestview::results
