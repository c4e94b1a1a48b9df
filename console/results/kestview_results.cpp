// kestview-results: the production line's results database from the command line.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "report_text.h"
#include "spool.h"

using namespace kestview::results;

namespace {

constexpr int kExitOk = 0, kExitIncomplete = 1, kExitUsage = 2, kExitDatabase = 3;

const char* const kHelp = R"(Usage: kestview-results [--results-db URL] COMMAND [OPTIONS]

The results of the spectral mask test runs of every station in one database.

Commands:
  list       the runs, newest first (--mac, --station, --result, --from, --to,
             --limit N: the newest N, 50 unless given, 0 for all)
  show RUN   one run with its rows (RUN: its id or the start of it)
  yield      runs, passes, yield and first-pass yield by day and station,
             failures by channel, the most common failure reasons
             (--from, --to or --month, --station)
  export     --csv (a line per result row) or --json (the runs' records),
             to standard output or --output FILE (the filters of list)
  import FILE|FOLDER...
             stores JSON results records (a folder: every *.json in it);
             a file that is not one is skipped with the reason
  sync       sends the runs spooled while the database could not be reached

Options:
  --results-db URL   postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE
                     [?KEY=VALUE&...] or sqlite:FILE; without it the
                     console's configuration (~/.config/oru/kestview.conf,
                     [results] database=URL), else
                     $XDG_DATA_HOME/oru/results/results.db
  --mac MAC          an adapter, as the main window shows its MAC address
  --station NAME     a test station
  --result pass|fail
  --from DAY, --to DAY   yyyy-mm-dd, inclusive (the day a run started)
  --month YYYY-MM
  -h, --help

Exit status: 0 done; 1 done in part (files skipped, runs left in the spool,
no such run); 2 wrong command line; 3 the database could not be used.
)";

void print(const QString& text) { std::fputs(text.toLocal8Bit().constData(), stdout); }
int fail(int code, const QString& text) {
    std::fprintf(stderr, "kestview-results: %s\n", qPrintable(text));
    return code;
}

bool validDay(const QString& day) { return day.isEmpty() || QDate::fromString(day, Qt::ISODate).isValid(); }

QStringList recordFiles(const QStringList& args) {
    QStringList files;
    for (const QString& a : args) {
        const QFileInfo info(a);
        if (info.isDir()) {
            for (const QFileInfo& f : QDir(a).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
                files << f.filePath();
        } else {
            files << a;
        }
    }
    return files;
}

int importFiles(ResultsStore& store, const QStringList& args) {
    std::vector<RunRecord> runs;
    int skipped = 0;
    for (const QString& path : recordFiles(args)) {
        QFile f(path);
        QString why;
        std::optional<RunRecord> run;
        if (!f.open(QIODevice::ReadOnly)) why = f.errorString();
        else run = parseRunRecord(f.readAll(), why);
        if (!run) {
            ++skipped;
            std::fprintf(stderr, "kestview-results: %s: skipped: %s\n", qPrintable(path), qPrintable(why));
            continue;
        }
        runs.push_back(std::move(*run));
    }
    QString error;
    const auto counts = store.store(runs, error);
    if (!counts) return fail(kExitDatabase, QStringLiteral("nothing was imported: ") + error);
    print(QStringLiteral("Imported %1 run%2 (%3 already stored), %4 file%5 skipped\n")
              .arg(counts->added)
              .arg(counts->added == 1 ? "" : "s")
              .arg(counts->alreadyStored)
              .arg(skipped)
              .arg(skipped == 1 ? "" : "s"));
    return skipped ? kExitIncomplete : kExitOk;
}

bool writeOutput(const QString& path, const QByteArray& data, QString& error) {
    if (path.isEmpty() || path == QStringLiteral("-")) {
        std::fwrite(data.constData(), 1, std::size_t(data.size()), stdout);
        return true;
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit()) return true;
    error = QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestview-results"));
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"}), db("results-db", "", "URL"), mac("mac", "", "MAC"),
        station("station", "", "NAME"), result("result", "", "pass|fail"), from("from", "", "DAY"), to("to", "", "DAY"),
        month("month", "", "YYYY-MM"), limit("limit", "", "N"), csv("csv"), json("json"), output("output", "", "FILE");
    p.addOptions({help, db, mac, station, result, from, to, month, limit, csv, json, output});
    if (!p.parse(QCoreApplication::arguments())) return fail(kExitUsage, p.errorText() + " (see --help)");
    if (p.isSet(help)) {
        print(QString::fromUtf8(kHelp));
        return kExitOk;
    }
    QStringList args = p.positionalArguments();
    if (args.isEmpty()) return fail(kExitUsage, QStringLiteral("no command given (see --help)"));
    const QString command = args.takeFirst();
    static const QStringList commands{"list", "show", "yield", "export", "import", "sync"};
    if (!commands.contains(command)) return fail(kExitUsage, QStringLiteral("unknown command \"%1\" (see --help)").arg(command));

    RunFilter filter;
    filter.mac = p.value(mac).trimmed();
    filter.station = p.value(station).trimmed();
    filter.result = p.value(result).trimmed();
    filter.fromDay = p.value(from).trimmed();
    filter.toDay = p.value(to).trimmed();
    if (!filter.mac.isEmpty() && normalMac(filter.mac).isEmpty())
        return fail(kExitUsage, QStringLiteral("--mac needs a MAC address such as 00-60-1D-C3-00-03, not \"%1\"").arg(filter.mac));
    if (!filter.result.isEmpty() && filter.result != "pass" && filter.result != "fail")
        return fail(kExitUsage, QStringLiteral("--result is pass or fail, not \"%1\"").arg(filter.result));
    if (!validDay(filter.fromDay) || !validDay(filter.toDay))
        return fail(kExitUsage, QStringLiteral("--from and --to need a day as yyyy-mm-dd"));
    if (p.isSet(month)) {
        const QDate first = QDate::fromString(p.value(month) + "-01", Qt::ISODate);
        if (!first.isValid()) return fail(kExitUsage, QStringLiteral("--month needs yyyy-mm, not \"%1\"").arg(p.value(month)));
        if (p.isSet(from) || p.isSet(to)) return fail(kExitUsage, QStringLiteral("--month goes without --from and --to"));
        filter.fromDay = first.toString(Qt::ISODate);
        filter.toDay = first.addMonths(1).addDays(-1).toString(Qt::ISODate);
    }
    filter.limit = command == "list" ? 50 : 0;
    if (p.isSet(limit)) {
        bool ok = false;
        filter.limit = p.value(limit).toInt(&ok);
        if (!ok || filter.limit < 0) return fail(kExitUsage, QStringLiteral("--limit needs a count (0: all)"));
    }
    const bool takesFiles = command == "import", takesRun = command == "show";
    if (takesFiles && args.isEmpty()) return fail(kExitUsage, QStringLiteral("import needs the records' files or folders"));
    if (takesRun && args.size() != 1) return fail(kExitUsage, QStringLiteral("show needs one run id"));
    if (!takesFiles && !takesRun && !args.isEmpty())
        return fail(kExitUsage, QStringLiteral("%1 takes no arguments (\"%2\")").arg(command, args.join(' ')));
    if (command == "export" && p.isSet(csv) == p.isSet(json))
        return fail(kExitUsage, QStringLiteral("export needs one of --csv and --json"));

    QString error;
    const auto target = chooseDbTarget(p.value(db), error);
    if (!target) return fail(kExitUsage, error);
    const auto store = ResultsStore::open(*target, error);
    if (!store) return fail(kExitDatabase, error);

    if (command == "import") return importFiles(*store, args);
    if (command == "sync") {
        const SyncOutcome s = sendSpool(*store);
        for (const QString& k : s.kept) std::fprintf(stderr, "kestview-results: kept in the spool: %s\n", qPrintable(k));
        print(QStringLiteral("Sent %1 spooled run%2 (%3 already stored), %4 left in %5\n")
                  .arg(s.sent)
                  .arg(s.sent == 1 ? "" : "s")
                  .arg(s.alreadyStored)
                  .arg(s.kept.size())
                  .arg(spoolFolder()));
        return s.failed() ? kExitIncomplete : kExitOk;
    }
    if (command == "show") {
        const auto run = store->run(args.first(), error);
        if (!run) {
            const bool notFound = error.startsWith("No run") || error.startsWith("More than");
            return fail(notFound ? kExitIncomplete : error.contains("is not a run id") ? kExitUsage : kExitDatabase, error);
        }
        print(showText(*run));
        return kExitOk;
    }
    if (command == "list") {
        const auto runs = store->list(filter, error);
        if (!runs) return fail(kExitDatabase, error);
        print(listText(*runs));
        return kExitOk;
    }
    if (command == "yield") {
        const auto report = store->yield(filter, error);
        if (!report) return fail(kExitDatabase, error);
        print(yieldText(*report));
        return kExitOk;
    }
    const auto runs = store->runs(filter, error);
    if (!runs) return fail(kExitDatabase, error);
    if (!writeOutput(p.value(output), p.isSet(csv) ? exportCsv(*runs) : exportJson(*runs), error))
        return fail(kExitIncomplete, error);
    return kExitOk;
}
