// Benchmarks of the note store on a generated diary.db.
//
// Environment: ZELVO_BENCH_NOTES (default 100000) notes of about 2 KB each, three tag links per
// note; ZELVO_BENCH_DIR (default /tmp/zelvo-store-bench) holds diary.db and, after --prepare,
// texts/ with one file per note. The data comes from a fixed seed and is reused while its
// parameters match.
//
//   store_bench --prepare          generate the store and the text files, then exit
//   store_bench --print-sql NAME   print the note query of a case for the sqlite3 shell
//   store_bench --keywords NAME    print the keywords of a case, one a line
//   store_bench [benchmark flags]  run the benchmarks

#include "store/NoteSearch.h"
#include "store/Pinyin.h"
#include "store/Schema.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Seeds the one TextGenerator that produces the tags, notes and links. metaText records the value,
// so changing it makes storePath build a new store.
constexpr unsigned kSeed = 20240607;
// Change this whenever the generator's code or word lists change. metaText sees only the
// parameters, so without a new number an old diary.db would still count as current.
constexpr int kDataVersion = 1;
constexpr int kTagCount = 3000;
// Must not exceed kTagCount: generateStore draws until this many links have been inserted for a
// note and would never finish once the tags ran out.
constexpr int kLinksPerNote = 3;

// Planted words: the generator's own words never contain c, j, q, x, y or z.
const QString kRareWord = QStringLiteral("quixotry");  // 0.1 % of notes
const QString kCommonWord = QStringLiteral("jumbo");   // 30 % of notes
const QString kSecondWord = QStringLiteral("cyan");    // 20 % of notes
const QString kPinyinTitle = QStringLiteral("中国人"); // title prefix of 1 % of notes

const char16_t kHanzi[] = u"的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可"
                          u"她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老"
                          u"从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给"
                          u"等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先"
                          u"山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何"
                          u"更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南";

// A variable that is set but empty counts as unset and gives the fallback.
QString env(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return QString::fromUtf8(v && *v ? v : fallback);
}

int noteCount()
{
    // toInt gives 0 for text that is not a number, so such a value, like zero or a negative one,
    // means one note and not the default of 100000.
    return std::max(1, env("ZELVO_BENCH_NOTES", "100000").toInt());
}

QString benchDir()
{
    return env("ZELVO_BENCH_DIR", "/tmp/zelvo-store-bench");
}

std::string utf8(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Sixteen hex digits, padded with zeros, so text order equals numeric order: 0x100000 becomes
// "0000000000100000". Folder ids start at 1, tag ids at 0x100000 and note ids at 0x1000000; with
// 3000 tags the last tag id is 0x100bb7, well below the notes.
QString hexId(quint64 n)
{
    return QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0'));
}

class TextGenerator
{
public:
    explicit TextGenerator(unsigned seed) : m_rng(seed)
    {
        const char *consonants = "bdfghklmnprstvw";
        const char *vowels = "aeiou";
        // The upper bounds are the last indexes of the 15 consonants and 5 vowels and must follow
        // any change to those strings. One to four syllables give words of 2 to 8 letters.
        std::uniform_int_distribution<int> syllables(1, 4), c(0, 14), v(0, 4);
        for (int i = 0; i < 5000; ++i) {
            QString w;
            for (int s = syllables(m_rng); s > 0; --s) {
                w += QLatin1Char(consonants[c(m_rng)]);
                w += QLatin1Char(vowels[v(m_rng)]);
            }
            m_words.append(w);
        }
        // Zipf-like: word i drawn with weight 1 / (i + 1).
        std::vector<double> weights;
        // Word 0 has weight 1 and word 9 has 0.1, so the first is drawn ten times as often as the
        // tenth.
        for (int i = 0; i < m_words.size(); ++i)
            weights.push_back(1.0 / (i + 1));
        m_wordPick = std::discrete_distribution<int>(weights.begin(), weights.end());
    }

    // Every draw advances the shared m_rng, so the order of calls is part of the data: adding,
    // dropping or moving one changes all text generated after it.
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    QString hanzi(int count)
    {
        // The array ends with a terminating null, which the subtraction keeps out of the draw.
        const int n = int(std::size(kHanzi)) - 1;
        QString s;
        for (int i = 0; i < count; ++i)
            s += QChar(kHanzi[between(0, n - 1)]);
        return s;
    }

    QString latin(int words)
    {
        QString s;
        for (int i = 0; i < words; ++i) {
            if (i > 0)
                s += u' ';
            s += m_words[m_wordPick(m_rng)];
        }
        return s;
    }

    // About 2 KB of UTF-8 in lines of Chinese and Latin text.
    QString content(const QStringList &planted)
    {
        QStringList lines;
        int bytes = 0;
        // Stops after the line that reaches 2000 bytes, so the text runs over by less than one
        // line. The size is counted in UTF-8, where a Chinese character takes three bytes, and the
        // extra 1 stands for the line break. Planted words come on top and are not counted.
        while (bytes < 2000) {
            QString line = chance(0.5) ? hanzi(between(8, 30)) + QStringLiteral("。") : latin(between(4, 12));
            if (chance(0.3))
                line = QStringLiteral("- ") + line;
            bytes += int(line.toUtf8().size()) + 1;
            lines.append(line);
        }
        for (const QString &word : planted) {
            QString &line = lines[between(0, int(lines.size()) - 1)];
            line.insert(line.size() / 2, u' ' + word + u' ');
        }
        return lines.join(u'\n');
    }

private:
    std::mt19937 m_rng;
    QStringList m_words;
    std::discrete_distribution<int> m_wordPick;
};

// Serves as the fingerprint of the generated data and is compared as a whole. The defaults give
// "version=1 seed=20240607 notes=100000 tags=3000 links=300000" and a line break.
QString metaText(int notes)
{
    return QStringLiteral("version=%1 seed=%2 notes=%3 tags=%4 links=%5\n")
        .arg(kDataVersion)
        .arg(kSeed)
        .arg(notes)
        .arg(kTagCount)
        .arg(notes * kLinksPerNote);
}

void generateStore(const QString &dir, int notes)
{
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/diary.db");
    // The write-ahead log and shared-memory files belong to the old database and must not be left
    // beside a new one of the same name.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QString::fromLatin1(suffix));
    // Removed first and written last, so a run that is interrupted leaves no meta.txt and the next
    // storePath call generates again.
    QFile::remove(dir + QStringLiteral("/meta.txt"));

    std::fprintf(stderr, "generating %d notes in %s\n", notes, qPrintable(path));
    SQLite::Database db(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Has to come before the statements below: the file is new, and they can only be compiled once
    // their tables exist.
    prepareDatabase(db);
    TextGenerator gen(kSeed);
    // One transaction for all rows; otherwise each insert would commit on its own, which is far
    // slower. If an exception leaves the function, the destructor rolls back.
    SQLite::Transaction tx(db);

    SQLite::Statement tag(db, "INSERT INTO tags (id, name, name_pinyin, sync_state, created_at, updated_at)"
                              " VALUES (?, ?, ?, 0, 1, 1)");
    for (int t = 0; t < kTagCount; ++t) {
        // The appended number keeps tag names distinct, since neither hanzi nor latin produces
        // digits.
        const QString name = gen.chance(0.5) ? gen.hanzi(gen.between(2, 4)) + QString::number(t)
                                             : gen.latin(1) + QString::number(t);
        tag.bind(1, utf8(hexId(0x100000 + t)));
        tag.bind(2, utf8(name));
        tag.bind(3, utf8(pinyinSortKey(name)));
        tag.exec();
        // A statement that has run must be reset before it can be bound and run again.
        tag.reset();
    }

    SQLite::Statement note(db, "INSERT INTO notes (id, title, title_pinyin, content, folder_id, sync_state,"
                               " created_at, updated_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?)");
    SQLite::Statement link(db, "INSERT OR IGNORE INTO note_tags (note_id, tag_id, sync_state) VALUES (?, ?, 0)");
    const qint64 base = 1700000000000;
    for (int i = 0; i < notes; ++i) {
        // The three draws are independent, so about 6 % of notes (0.3 * 0.2) are given both
        // kCommonWord and kSecondWord, the pair the two_words case searches for.
        QStringList planted;
        if (gen.chance(0.001))
            planted << kRareWord;
        if (gen.chance(0.3))
            planted << kCommonWord;
        if (gen.chance(0.2))
            planted << kSecondWord;
        // This title is drawn even when a Latin one replaces it. The Latin branch is reached only
        // if the 1 % draw fails, so it applies to 0.99 * 0.3, about 29.7 % of notes.
        QString title = gen.hanzi(gen.between(3, 8));
        if (gen.chance(0.01))
            title = kPinyinTitle + title;
        else if (gen.chance(0.3))
            title = gen.latin(gen.between(1, 3));
        const QString id = hexId(0x1000000 + quint64(i));
        note.bind(1, utf8(id));
        note.bind(2, utf8(title));
        note.bind(3, utf8(pinyinSortKey(title)));
        note.bind(4, utf8(gen.content(planted)));
        note.bind(5, utf8(hexId(quint64(1 + gen.between(0, 19)))));
        note.bind(6, static_cast<int64_t>(base + i));
        // A random offset, so the order by update time differs from the order of ids and creation
        // times.
        note.bind(7, static_cast<int64_t>(base + qint64(gen.between(0, notes * 10))));
        note.exec();
        note.reset();
        int made = 0;
        while (made < kLinksPerNote) {
            link.bind(1, utf8(id));
            link.bind(2, utf8(hexId(0x100000 + gen.between(0, kTagCount - 1))));
            // exec returns the number of rows changed: 1 for a new link, 0 when OR IGNORE drops a
            // pair that already exists. A repeated tag is therefore drawn again until the note has
            // its full number of links.
            made += link.exec();
            link.reset();
        }
    }
    tx.commit();
    // Gathers statistics for SQLite's query planner, which needs the finished data to describe it
    // correctly.
    db.exec("ANALYZE");

    // QSaveFile puts the file in place only on commit, so a half-written meta.txt never appears.
    QSaveFile meta(dir + QStringLiteral("/meta.txt"));
    if (meta.open(QIODevice::WriteOnly)) {
        meta.write(metaText(notes).toUtf8());
        meta.commit();
    }
}

QString storePath()
{
    const QString dir = benchDir();
    QFile meta(dir + QStringLiteral("/meta.txt"));
    // Needs an exact match with the current settings, so another ZELVO_BENCH_NOTES value replaces
    // the store in this directory; use a second ZELVO_BENCH_DIR to keep both.
    const bool current = meta.open(QIODevice::ReadOnly) && QString::fromUtf8(meta.readAll()) == metaText(noteCount())
        && QFile::exists(dir + QStringLiteral("/diary.db"));
    if (!current)
        generateStore(dir, noteCount());
    return dir + QStringLiteral("/diary.db");
}

// One file per note holding what the search looks at: title, title key, tag names and keys, content.
void writeTexts(const QString &dbPath)
{
    const QString dir = benchDir() + QStringLiteral("/texts");
    QFile stamp(dir + QStringLiteral("/.meta"));
    if (stamp.open(QIODevice::ReadOnly) && QString::fromUtf8(stamp.readAll()) == metaText(noteCount()))
        return;
    // The stamp lies inside the directory that is removed next, so it must not stay open.
    stamp.close();
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    SQLite::Database db(utf8(dbPath), SQLite::OPEN_READONLY);
    // The subquery folds a note's tags into one column, which keeps the result at one row per note
    // where a plain join would repeat the content for each tag.
    SQLite::Statement st(db, "SELECT d.id, d.title, d.title_pinyin, d.content,"
                             " (SELECT group_concat(t.name || ' ' || t.name_pinyin, ' ') FROM note_tags dt"
                             " JOIN tags t ON t.id = dt.tag_id WHERE dt.note_id = d.id) FROM notes d");
    while (st.executeStep()) {
        QFile f(dir + u'/' + QString::fromUtf8(st.getColumn(0).getText()) + QStringLiteral(".md"));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        // Column 0 is the id and has already served as the file name.
        for (int c = 1; c <= 4; ++c) {
            f.write(st.getColumn(c).getText());
            f.write("\n");
        }
    }
    // Written after the note files, so an interrupted export is done afresh next time.
    QSaveFile out(dir + QStringLiteral("/.meta"));
    if (out.open(QIODevice::WriteOnly)) {
        out.write(metaText(noteCount()).toUtf8());
        out.commit();
    }
}

struct Case
{
    const char *name;
    QStringList keywords;
};

QList<Case> cases()
{
    // The names are both the suffixes of the benchmark names and the NAME argument of --print-sql
    // and --keywords. An entry added here gets its four benchmarks in main without further
    // changes.
    return {
        {"rare_word", {kRareWord}},
        {"common_word", {kCommonWord}},
        {"two_words", {kCommonWord, kSecondWord}},
        {"pinyin_initials", {pinyinSortKey(kPinyinTitle)}},
    };
}

SQLite::Database &benchDb()
{
    // Opened on the first call, which may also generate the store, and then shared by the
    // benchmarks. Callers fetch it before their timed loop so that this work is not measured.
    static std::unique_ptr<SQLite::Database> db = [] {
        auto d = std::make_unique<SQLite::Database>(utf8(storePath()), SQLite::OPEN_READWRITE);
        prepareDatabase(*d);
        return d;
    }();
    return *db;
}

void searchBench(benchmark::State &state, const Case &c)
{
    SQLite::Database &db = benchDb();
    SearchRunInfo info;
    qsizetype hits = 0;
    for (auto _ : state) {
        const QList<SearchHit> result = searchNotes(db, c.keywords, std::nullopt, std::nullopt, &info);
        hits = result.size();
        // Keeps the compiler from dropping a result that is otherwise hardly used.
        benchmark::DoNotOptimize(result);
    }
    state.counters["hits"] = double(hits);
    state.counters["rows"] = double(info.rowsScanned);
    state.counters["notes"] = double(noteCount());
}

// The SQL filter and the tag lookup alone.
void collectBench(benchmark::State &state, const Case &c)
{
    SQLite::Database &db = benchDb();
    SearchRunInfo info;
    for (auto _ : state)
        benchmark::DoNotOptimize(collectSearchRows(db, c.keywords, std::nullopt, std::nullopt, &info));
    state.counters["rows"] = double(info.rowsScanned);
}

// The matcher alone on the rows of a case, inline or on workers.
void matchBench(benchmark::State &state, const Case &c, bool concurrent)
{
    // Collected once, before the timed loop, so the SQL work stays out of the figures and each
    // iteration matches the same rows.
    const QVariantMap input = collectSearchRows(benchDb(), c.keywords);
    qsizetype hits = 0;
    for (auto _ : state) {
        const QList<QVariantMap> out = concurrent ? matchSearchRowsConcurrently(input) : matchSearchRows(input);
        hits = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["hits"] = double(hits);
}

int printSql(const QString &name)
{
    for (const Case &c : cases()) {
        if (QString::fromLatin1(c.name) != name)
            continue;
        const SearchQuery q = buildSearchQuery(c.keywords, std::nullopt, std::nullopt);
        QTextStream out(stdout);
        out << ".parameter init\n";
        for (qsizetype i = 0; i < q.binds.size(); ++i) {
            QString v = q.binds[i];
            // The single quotes make the value an SQL text literal, with inner ones doubled; the
            // double quotes hold it together as one argument of the shell command. The value o'k
            // is printed as "'o''k'".
            out << ".parameter set ?" << (i + 1) << " \"'" << v.replace(u'\'', QStringLiteral("''")) << "'\"\n";
        }
        // The shell binds numbered parameters only.
        QString sql;
        int n = 0;
        // Numbers the placeholders from left to right to match the parameters set above: "a = ?
        // AND b = ?" becomes "a = ?1 AND b = ?2". Quoted text is not skipped, so the query must
        // use a question mark only as a placeholder.
        for (QChar ch : q.sql) {
            if (ch == u'?')
                sql += QStringLiteral("?%1").arg(++n);
            else
                sql += ch;
        }
        out << sql << ";\n";
        return 0;
    }
    std::fprintf(stderr, "unknown case\n");
    return 2;
}

int printKeywords(const QString &name)
{
    for (const Case &c : cases()) {
        if (QString::fromLatin1(c.name) == name) {
            QTextStream(stdout) << c.keywords.join(u'\n') << "\n";
            return 0;
        }
    }
    // An unknown name prints nothing here; the caller sees only the exit status.
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's own options are handled before benchmark::Initialize, which parses the
    // benchmark flags. None of them reaches the registration below.
    if (argc >= 2 && std::string(argv[1]) == "--prepare") {
        writeTexts(storePath());
        // The second call normally finds the meta.txt just written and only returns the path.
        std::printf("%s\n", qPrintable(storePath()));
        return 0;
    }
    if (argc >= 3 && std::string(argv[1]) == "--print-sql")
        return printSql(QString::fromUtf8(argv[2]));
    if (argc >= 3 && std::string(argv[1]) == "--keywords")
        return printKeywords(QString::fromUtf8(argv[2]));

    for (const Case &c : cases()) {
        // RegisterBenchmark keeps its own copy of the case, so the benchmark can run after this
        // loop variable is gone. Registering does not open the store; that waits until a selected
        // benchmark runs.
        benchmark::RegisterBenchmark((std::string("searchNotes/") + c.name).c_str(), searchBench, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("collectSearchRows/") + c.name).c_str(), collectBench, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("matchSearchRows/") + c.name).c_str(), matchBench, c, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("matchSearchRowsConcurrently/") + c.name).c_str(), matchBench, c,
                                     true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
