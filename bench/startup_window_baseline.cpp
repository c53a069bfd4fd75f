// The baseline of start-up: a bare window that opens diary.db, runs the statements the app runs
// before its first list paint (notebooks, tag counts, the first page of 200 notes newest first
// with their tag ids) and paints the titles in a list. It ends as soon as the list has painted
// rows, so that the process's wall time is launch to list painted (bench/startup_compare.sh).
//
//   startup_window_baseline path/to/diary.db

#include <sqlite3.h>

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

const char *const kStatements[] = {
    "SELECT * FROM folders ORDER BY title_pinyin ASC, title ASC",
    "SELECT t.id, t.name, t.name_pinyin, COUNT(dt.note_id) FROM tags t LEFT JOIN note_tags dt ON t.id = dt.tag_id"
    " GROUP BY t.id ORDER BY t.name_pinyin ASC, t.name ASC",
    "SELECT n.id, n.title, n.folder_id, n.created_at, n.updated_at, (SELECT group_concat(dt.tag_id, char(31))"
    " FROM note_tags dt WHERE dt.note_id = n.id) FROM notes n ORDER BY updated_at DESC, created_at DESC, id DESC"
    " LIMIT 200",
};

class PaintedExit : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] { std::_Exit(0); });
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    QStringList titles;
    for (const char *sql : kStatements) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (sql == kStatements[2])
                titles.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))));
        }
        sqlite3_finalize(stmt);
    }
    QListWidget list;
    list.addItems(titles);
    PaintedExit exit;
    list.viewport()->installEventFilter(&exit);
    list.resize(1280, 800);
    list.show();
    return app.exec();
}
