/*
 * Follows content shared from other Android apps until it stands in the editor as an unsaved note.
 * A test hands items to the source, the intake controller asks for a notebook in a dialog, files
 * are stored as attachments, and the editor opens with the combined text. Tests call start()
 * before they deliver, while media meant to launch the app is set on the source before that. Since
 * the work is asynchronous, the tests pick a notebook, wait for the intake to become idle and then
 * wait for the editor.
 */
#include "HomeUiFixture.h"

#include "core/StorageService.h"
#include "core/platform/AndroidSharedMediaSource.h"
#include "editor/AttachmentRules.h"
#include "editor/EditorController.h"
#include "editor/ui/EditorPage.h"
#include "screens/ShareIntentController.h"
#include "screens/ui/ShareIntakePart.h"
#include "screens/ui/TargetNotebookDialog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The intake as main builds it on Android, fed by the intent source's own glue entry points.
class ShareIntake : public HomeUiFixture
{
protected:
    void SetUp() override
    {
        HomeUiFixture::SetUp();
        ASSERT_TRUE(files.isValid());
        // Made here and not in start(), so that a test can load it with initial media before the
        // app exists.
        source = std::make_shared<AndroidSharedMediaSource>();
    }

    void TearDown() override
    {
        // The base teardown runs while the Android override is still in place, so shutting down
        // sees the same platform as the run did.
        HomeUiFixture::TearDown();
        android.reset();
    }

    void start()
    {
        // Set before the root is built, so that start-up code asking for the platform already gets
        // Android.
        android = std::make_unique<ScopedCurrentOs>(Os::Android);
        InitialBinding binding;
        binding.registerHomeController = [](ServiceRegistry &r) { r.put<HomeController>(std::make_unique<HomeController>(r)); };
        // Both arguments are getters because root does not exist yet at this point; the window is
        // looked up when the intake needs it.
        binding.registerShareIntentController =
            shareIntakeRegistration([this] { return static_cast<QWidget *>(root.get()); }, [this] { return source; });
        startRoot(std::move(binding), [](RootApp &app) {
            registerHomePage(app);
            registerEditorPage(app);
        });
    }

    ShareIntentController &intake() { return registry.find<ShareIntentController>(); }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes reach the disk when f is destroyed on return, which closes it, so the caller
        // can deliver the path at once. An existing file of that name is overwritten.
        f.write(bytes);
        return path;
    }

    TargetNotebookDialog *notebookDialog() const { return qobject_cast<TargetNotebookDialog *>(openDialog()); }

    // Taps the row of the notebook in the open notebook dialog.
    void pickNotebook(const QString &title)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return notebookDialog() != nullptr; }, 5000));
        for (QPushButton *row : notebookDialog()->findChildren<QPushButton *>(QStringLiteral("targetNotebookRow"))) {
            if (row->text() == title) {
                row->click();
                // Returns straight after settling, because the click may close the dialog and take
                // the remaining rows in the list with it.
                settle();
                return;
            }
        }
        FAIL() << "no row " << title.toStdString();
    }

    EditorController *editor() const { return registry.tryFind<EditorController>(); }
    // The route alone is not enough: the editor must also hold its note before a test may read it.
    bool editorOpen() const { return root->currentRoute() == Routes::diaryEdit && editor() && editor()->hasNote(); }
    // Idle is also the state before a delivery has begun, so tests that need the note go on to
    // wait for editorOpen().
    void waitIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !intake().isBusy(); }, 10000)); settle(); }
    qint64 noteCount() { return awaitFuture(db().getNotes(std::nullopt, QStringLiteral("updated_at DESC"))).size(); }

    QTemporaryDir files;
    std::shared_ptr<AndroidSharedMediaSource> source;
    std::unique_ptr<ScopedCurrentOs> android;
};

// One row of the delivery table: what is shared, and the note text and title that must come out of
// it.
struct DeliveryCase
{
    const char *name;
    QList<SharedItem> items;         // file items name files written into the temp dir first
    QString expectedContent;         // "@" stands for the stored attachment path's rest
    QString expectedTitle;
};

} // namespace

// Runs each row of the table through the same app session and checks text, title, notebook, the
// missing id, the stored note count and the source's reset count.
TEST_F(ShareIntake, DeliveriesBecomeUnsavedNotesInTheChosenNotebook)
{
    start();
    const QString work = addNotebook(QStringLiteral("工作"));
    reload();
    const QString sixty = QString(60, QLatin1Char('x'));
    // 49 letters and the emoji make 50 characters but 51 UTF-16 units. A cut after 50 units would
    // leave half a surrogate pair, so the expected title keeps the whole emoji and drops only the
    // last character.
    const QString emoji = QString(49, QLatin1Char('a')) + QStringLiteral("😀尾");
    // Eight signature bytes and eleven of text make the 19. The files written below get these
    // bytes whatever their extension, so one comparison fits them all.
    const QByteArray png("\x89PNG\r\n\x1a\nimage-bytes", 19);
    // The rows also fix these rules: parts are joined by a blank line in delivery order, the title
    // comes from the text and not from a link line, a delivery without text gets a standard title,
    // brackets in a file name are escaped in the link, and a missing file is left out while the
    // rest goes on.
    const DeliveryCase cases[] = {
        {"text of 60", {{SharedItemKind::text, sixty}}, sixty, QString(50, QLatin1Char('x'))},
        {"title never splits a pair", {{SharedItemKind::text, emoji}}, emoji, QString(49, QLatin1Char('a')) + QStringLiteral("😀")},
        {"link line then text", {{SharedItemKind::url, QStringLiteral("[站点](https://example.org)")}, {SharedItemKind::text, QStringLiteral("正文")}},
         QStringLiteral("[站点](https://example.org)\n\n正文"), QStringLiteral("正文")},
        {"image only", {{SharedItemKind::image, QStringLiteral("PIC.JPG")}}, QStringLiteral("![PIC.JPG](attachment/@)"),
         QStringLiteral("分享的笔记")},
        {"file with brackets", {{SharedItemKind::file, QStringLiteral("[注意].txt")}},
         QStringLiteral("[\\[注意\\].txt](attachment/@)"), QStringLiteral("分享的笔记")},
        {"mixed with a missing file", {{SharedItemKind::text, QStringLiteral("看图")}, {SharedItemKind::image, QStringLiteral("a.png")},
                                       {SharedItemKind::file, QStringLiteral("/nowhere/gone.pdf")}},
         QStringLiteral("看图\n\n![a.png](attachment/@)"), QStringLiteral("看图")},
    };
    for (const DeliveryCase &c : cases) {
        QList<SharedItem> items = c.items;
        for (SharedItem &item : items) {
            // Relative names become real files in the temp dir. "/nowhere/gone.pdf" starts with a
            // slash, is left as it is and so stays missing.
            if (item.isFile() && !item.value.startsWith(u'/'))
                item.value = file(item.value, png);
        }
        // Both counts are taken before the delivery, so the checks below measure what this case
        // alone changed.
        const qint64 before = noteCount();
        const int resets = source->resetCount();
        source->deliver(items);
        pickNotebook(QStringLiteral("工作"));
        waitIdle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editorOpen(); }, 5000)) << c.name;
        const Note note = *editor()->note();
        QString expected = c.expectedContent;
        if (expected.contains(u'@')) {
            // The stored name is not known in advance, so it is read from the note: a link to
            // attachment/x.png would capture "x.png", which then replaces "@" in the expected
            // text. The link must also lead to a file with the original bytes, or a wrong name
            // would simply match itself.
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(attachment/([^)]+)\\)")).match(note.content);
            ASSERT_TRUE(m.hasMatch()) << c.name;
            expected.replace(u'@', m.captured(1));
            const std::optional<QString> stored = registry.find<StorageService>().attachmentFileForLink(
                QStringLiteral("attachment/") + m.captured(1));
            ASSERT_TRUE(stored.has_value()) << c.name;
            QFile f(*stored);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), png) << c.name;
        }
        EXPECT_EQ(editor()->text(), expected) << c.name;
        EXPECT_EQ(note.title, c.expectedTitle) << c.name;
        EXPECT_EQ(note.notebookId, work) << c.name;
        // An empty id marks a note that has not been stored yet.
        EXPECT_TRUE(note.id.isEmpty()) << c.name;
        EXPECT_EQ(noteCount(), before) << c.name; // stored only when saved
        EXPECT_EQ(source->resetCount(), resets + 1) << c.name;
        // Leave without keeping it.
        root->popRoute();
        // The editor has to be gone before the next case, whose wait on editorOpen() could
        // otherwise be met by this case's note.
        settle();
    }
    // The image extension in capitals counted as an image; the files became rows.
    EXPECT_GE(awaitFuture(db().run([](SQLite::Database &d) { return d.execAndGet("SELECT COUNT(*) FROM resources").getInt(); })), 1);
}

// The steps share one app session, so each starts from the idle state the one before it left, and
// the reset count adds up across them.
TEST_F(ShareIntake, EmptyBusyCancelledAndNotebookLessDeliveries)
{
    start();
    // Empty: nothing happens, nothing is consumed.
    source->deliver({});
    settle();
    EXPECT_EQ(notebookDialog(), nullptr);
    EXPECT_EQ(source->resetCount(), 0);

    // A second delivery while the first waits for its notebook is dropped.
    source->deliver({{SharedItemKind::text, QStringLiteral("第一")}});
    // The dialog must be up before the second delivery, so that it surely arrives while the first
    // is still pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notebookDialog() != nullptr; }, 5000));
    EXPECT_TRUE(intake().isBusy());
    source->deliver({{SharedItemKind::text, QStringLiteral("第二")}});
    settle();
    // Cancel: no note, but the content counts as consumed; a tap outside does not close.
    tapBarrier();
    ASSERT_NE(notebookDialog(), nullptr);
    pressDialogButton("dialogCancelButton");
    waitIdle();
    EXPECT_EQ(root->currentRoute(), Routes::home);
    // The single reset belongs to the cancelled delivery; neither the empty nor the dropped one
    // added to it.
    EXPECT_EQ(source->resetCount(), 1);
    EXPECT_EQ(notebookDialog(), nullptr);

    // No notebook at all: "默认笔记" is made and used without a dialog.
    awaitFuture(db().run([](SQLite::Database &d) { d.exec("DELETE FROM folders"); }));
    // The rows were deleted directly in the database, so the controller has to load again before
    // its list is empty.
    reload();
    ASSERT_TRUE(controller().notebooks.get().isEmpty());
    source->deliver({{SharedItemKind::text, QStringLiteral("无本")}});
    waitIdle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorOpen(); }, 5000));
    ASSERT_EQ(controller().notebooks.get().size(), 1);
    EXPECT_EQ(controller().notebooks.get().first().title, QStringLiteral("默认笔记"));
    // The note must point at the notebook just made, not at the id of one deleted above.
    EXPECT_EQ(editor()->note()->notebookId, controller().notebooks.get().first().id);
}

TEST_F(ShareIntake, TheContentThatStartedTheAppOpensAfterStartUp)
{
    // Has to come before start(), since this content is picked up during start-up and not through
    // deliver().
    source->setInitialMedia({{SharedItemKind::text, QStringLiteral("启动时分享")}});
    start();
    pickNotebook(QStringLiteral("默认笔记"));
    waitIdle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorOpen(); }, 5000));
    EXPECT_EQ(editor()->text(), QStringLiteral("启动时分享"));
}

// A delivery must not cost the user unsaved edits, nor pile a second editor on top of the first.
TEST_F(ShareIntake, AnOpenEditorIsSavedFirstThenTheSharedNoteOpens)
{
    start();
    const QString id = addNote(kDefaultNotebookId, QStringLiteral("旧"));
    EditRouteArgs args;
    args.id = id;
    ASSERT_TRUE(root->pushEditor(args));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorOpen(); }, 5000));
    editor()->insertAtCaret(QStringLiteral("改了没存"));
    // Kept now, because the editor will hold another note by the time the stored text is compared.
    const QString edited = editor()->text();
    ASSERT_TRUE(edited.contains(QStringLiteral("改了没存")));
    ASSERT_TRUE(editor()->isDirty());

    source->deliver({{SharedItemKind::text, QStringLiteral("新分享")}});
    pickNotebook(QStringLiteral("默认笔记"));
    waitIdle();
    // editorOpen() is already true for the old note, so the wait also asks for the new text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorOpen() && editor()->text() == QStringLiteral("新分享"); }, 5000));
    EXPECT_EQ(awaitFuture(db().getNote(id))->content, edited);
    // Two routes are the home page and one editor: the shared note took the place of the old
    // editor.
    EXPECT_EQ(root->routeStack().size(), 2);
}

// Covers two kinds of failure: one that drops a single file, and one that ends the whole delivery
// but leaves the intake ready for the next.
TEST_F(ShareIntake, OversizedFilesAndStorageErrorsAreShown)
{
    start();
    // Over the attachment limit: refused with a toast, the rest of the delivery goes on.
    const QString big = files.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the length without writing the data, one byte past the limit. The inner scope
        // closes the file before it is delivered.
        ASSERT_TRUE(f.resize(kMaxAttachmentBytes + 1));
    }
    source->deliver({{SharedItemKind::file, big}, {SharedItemKind::text, QStringLiteral("附言")}});
    pickNotebook(QStringLiteral("默认笔记"));
    waitIdle();
    // One byte over the limit vanishes when rounded to one decimal, which is why both sizes read
    // 32.0 MB.
    EXPECT_TRUE(toastShown(QStringLiteral("插入失败"), QStringLiteral("附件「big.bin」大小 32.0 MB 超过 32.0 MB 上限，已跳过")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorOpen(); }, 5000));
    EXPECT_EQ(editor()->text(), QStringLiteral("附言"));
    root->popRoute();
    settle();

    // The attachment directory cannot be made: "存储错误" with the message, and the next
    // delivery is taken again.
    StorageService &storage = registry.find<StorageService>();
    // Checked before the recursive removal below: if the directory lay outside the temp dir, the
    // test stops here and does not delete real attachments.
    ASSERT_TRUE(storage.attachmentDirectory().startsWith(tmp.path())) << storage.attachmentDirectory().toStdString();
    ASSERT_TRUE(QDir(storage.attachmentDirectory()).removeRecursively());
    {
        // A plain file now sits at the directory's path, so creating the directory fails.
        QFile blocker(storage.attachmentDirectory());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    source->deliver({{SharedItemKind::image, file(QStringLiteral("p.png"), "png")}});
    pickNotebook(QStringLiteral("默认笔记"));
    waitIdle();
    bool shown = false;
    for (ToastWidget *toast : shownToasts())
        shown = shown || (toast->title() == QStringLiteral("存储错误") && !toast->message().isEmpty());
    EXPECT_TRUE(shown);
    // After the error the intake must be free again and no editor may have opened.
    EXPECT_FALSE(intake().isBusy());
    EXPECT_EQ(root->currentRoute(), Routes::home);
    // Takes the obstacle away, so the last delivery shows only whether the intake recovered from
    // the error.
    QFile::remove(storage.attachmentDirectory());
    source->deliver({{SharedItemKind::text, QStringLiteral("再来")}});
    pickNotebook(QStringLiteral("默认笔记"));
    waitIdle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editorOpen(); }, 5000));
}
