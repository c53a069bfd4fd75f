#pragma once

// The editor page as the application builds it, for page-level tests: the root window with the
// app theme, the editor route registered with the parts main gives it (preview pane, outline
// panels, position sync), the editor field with its band and bars, real fonts, a real diary.db.
// Input goes in as key events to whatever widget has the focus, as a person's typing does.

#include "ToolsPageFixture.h"

#include "core/ui/RootApp.h"
#include "editor/ui/EditorPage.h"
#include "editor/ui/EditorTextField.h"
#include "editor/ui/PreviewPageParts.h"
#include "editor/ui/PreviewPane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QTimerEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace editorui {

// The services main registers that the page uses: settings, diary.db and the storage root.
using AppPageEnv = ToolsPageEnv;

class AppEditorPage
{
public:
    explicit AppEditorPage(AppPageEnv &env, QSize size = QSize(RootApp::defaultWidth, RootApp::defaultHeight))
        : m_env(env), m_root(std::make_unique<RootApp>(env.registry))
    {
        registerEditorPage(*m_root, appEditorPageParts(env.registry));
        m_root->start();
        m_root->resize(size);
        m_root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_root.get()));
        m_root->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_root.get()));
    }

    ~AppEditorPage()
    {
        m_root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppEditorPage(const AppEditorPage &) = delete;
    AppEditorPage &operator=(const AppEditorPage &) = delete;

    // Opens the editor route and waits until the page is ready and has rendered its preview.
    // A new note opens with the field focused; an existing one is focused here, as a click on
    // the text would.
    bool open(const EditRouteArgs &args)
    {
        if (!m_root->pushEditor(args))
            return false;
        m_page = qobject_cast<EditorPage *>(m_root->currentPage());
        if (!m_page || !QTest::qWaitFor([&] { return m_page && m_page->isReady(); }, 10000))
            return false;
        QTest::qWait(50);
        if (m_page->controller()->previewMode.get() && !m_page->isWide())
            m_page->controller()->showEditorPane();
        focusField();
        return field()->hasFocus();
    }

    // A new, empty note, as the home page's "添加" opens it.
    bool openNew()
    {
        EditRouteArgs args;
        Note note;
        note.notebookId = kDefaultNotebookId;
        args.initialDiary = note;
        args.isNew = true;
        return open(args);
    }

    bool openStored(const QString &content)
    {
        EditRouteArgs args;
        args.id = m_env.storeNote(content);
        return open(args);
    }

    void focusField()
    {
        m_root->activateWindow();
        field()->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return field()->hasFocus(); }, 2000));
    }

    RootApp &root() { return *m_root; }
    EditorPage *page() const { return m_page.data(); }
    EditorTextField *field() const { return m_page ? m_page->editorField() : nullptr; }
    EditorController *controller() const { return m_page ? m_page->controller() : nullptr; }
    PreviewPane *preview() const { return m_page ? previewPaneOf(*m_page) : nullptr; }

    // Puts the caret at offset through the controller, as a tap there would.
    void placeCaret(int offset)
    {
        EditorValue v = controller()->value();
        v.selection = TextSelection::collapsed(offset);
        controller()->setValue(v);
        settle(20);
    }

private:
    AppPageEnv &m_env;
    std::unique_ptr<RootApp> m_root;
    QPointer<EditorPage> m_page;
};

// One step of typing: a key with modifiers, or a run of characters; then an optional pause.
struct KeyStep
{
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
    int pauseMs = 0;
};

inline KeyStep typed(const QString &text, int pauseMs = 0)
{
    return {Qt::Key_unknown, Qt::NoModifier, text, pauseMs};
}

inline KeyStep key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int pauseMs = 0)
{
    return {k, modifiers, QString(), pauseMs};
}

inline KeyStep pause(int ms)
{
    return {Qt::Key_unknown, Qt::NoModifier, QString(), ms};
}

// Sends the steps to the focus widget, one key event pair per key (characters beyond ASCII as
// the input method's commit, as a Chinese keyboard gives them), letting queued work run between
// keys as a person's typing does.
inline void typeSteps(const std::vector<KeyStep> &steps, int betweenKeysMs = 15)
{
    for (const KeyStep &step : steps) {
        if (!step.text.isEmpty()) {
            for (QChar c : step.text) {
                if (c.unicode() < 0x80) {
                    QTest::keyClicks(QApplication::focusWidget(), QString(c));
                } else {
                    QInputMethodEvent commit;
                    commit.setCommitString(QString(c));
                    QApplication::sendEvent(QApplication::focusWidget(), &commit);
                }
                QTest::qWait(betweenKeysMs);
            }
        } else if (step.key != Qt::Key_unknown) {
            QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
            QTest::qWait(betweenKeysMs);
        }
        if (step.pauseMs > 0)
            QTest::qWait(step.pauseMs);
    }
}

// Counts, application-wide while it lives, the paint events each widget receives and the timer
// events each object receives.
class EventTally : public QObject
{
public:
    struct Paint
    {
        QPointer<QObject> receiver;
        QString receiverName;
        QRect bounds;
    };
    struct Timer
    {
        QPointer<QObject> receiver;
        QString receiverName;
        int timerId = 0;
    };

    EventTally() { qApp->installEventFilter(this); }
    ~EventTally() override { qApp->removeEventFilter(this); }

    void clear()
    {
        paints.clear();
        timers.clear();
    }

    static QString describe(QObject *o)
    {
        QString name = QString::fromLatin1(o->metaObject()->className());
        if (!o->objectName().isEmpty())
            name += u'#' + o->objectName();
        if (QObject *p = o->parent()) {
            name += QStringLiteral(" in ") + QString::fromLatin1(p->metaObject()->className());
            if (!p->objectName().isEmpty())
                name += u'#' + p->objectName();
        }
        return name;
    }

    std::vector<Paint> paints;
    std::vector<Timer> timers;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            paints.push_back({watched, describe(watched), static_cast<QPaintEvent *>(event)->region().boundingRect()});
        else if (event->type() == QEvent::Timer)
            timers.push_back({watched, describe(watched), static_cast<QTimerEvent *>(event)->timerId()});
        return false;
    }
};

} // namespace editorui
