/*
 * Shows a note's outline with level chips above and two jump buttons below, either docked or in a
 * drawer. Headings, level and font size come in through setters, which bindController feeds from
 * the controller and the font settings; the user's edits go back through the signals
 * maxLevelChosen and headingsEdited. rebuildRows passes headings and level to the model that the
 * view draws. Jumps run through the functions in OutlineActions, at once when docked, or after the
 * panel or drawer has been told to close.
 */
#include "editor/ui/OutlinePanel.h"

#include "core/FontSettingsService.h"
#include "core/ui/AppStyle.h"
#include "editor/EditorController.h"
#include "editor/PositionSync.h"
#include "editor/QtScheduler.h"
#include "editor/OutlineListModel.h"
#include "editor/ui/OutlineLevelChips.h"
#include "editor/ui/OutlineRowsView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, currentAppTheme().outline);
    line->setPalette(pal);
    return line;
}

}  // namespace

OutlinePanel::OutlinePanel(OutlineActions actions, bool asDrawer, std::function<void()> onClose,
                           Scheduler *scheduler, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_asDrawer(asDrawer), m_onClose(std::move(onClose))
{
    setObjectName(asDrawer ? QStringLiteral("outlineDrawerPanel") : QStringLiteral("outlinePanel"));
    // A scheduler made here belongs to the panel. One passed in is only pointed at, so it must
    // stay valid as long as the panel may schedule a jump.
    if (!scheduler) {
        m_ownScheduler = std::make_unique<QtScheduler>();
        scheduler = m_ownScheduler.get();
    }
    m_scheduler = scheduler;
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(10, 10, 10, 6);
    headerLayout->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("大纲"), header);
    title->setObjectName(QStringLiteral("outlineTitle"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setPixelSize(16);
    title->setFont(titleFont);
    headerLayout->addWidget(title);
    // Only a chip emits maxLevelChosen; setMaxLevel does not, so a level that arrives from the
    // controller is not sent back.
    m_chips = new OutlineLevelChips(m_maxLevel, [this](int level) {
        setMaxLevel(level);
        Q_EMIT maxLevelChosen(level);
    }, header);
    headerLayout->addWidget(m_chips, 0, Qt::AlignLeft);
    column->addWidget(header);
    column->addWidget(divider(this));

    m_model = new OutlineListModel(this);
    m_view = new OutlineRowsView(*m_model, this);
    m_view->setFontSize(m_fontSize);
    // The view reports row numbers, and the model turns them into headings at the moment of the
    // tap.
    connect(m_view, &OutlineRowsView::rowTapped, this, [this](int row) { activateHeading(m_model->headingAt(row)); });
    connect(m_view, &OutlineRowsView::toggleTapped, this, [this](int row) { toggleHeading(m_model->headingAt(row)); });
    column->addWidget(m_view, 1);
    m_empty = new QLabel(QStringLiteral("暂无标题"), this);
    m_empty->setObjectName(QStringLiteral("outlineEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    QPalette emptyPal = m_empty->palette();
    emptyPal.setColor(QPalette::WindowText, QColor(0x75, 0x75, 0x75));
    m_empty->setPalette(emptyPal);
    // The label has the same stretch as the list, since it takes its place when there are no rows.
    column->addWidget(m_empty, 1);
    column->addWidget(divider(this));

    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(10, 8, 10, 10);
    footerLayout->setSpacing(8);
    m_start = new QPushButton(QStringLiteral("去首行"), footer);
    m_end = new QPushButton(QStringLiteral("去尾行"), footer);
    for (QPushButton *b : {m_start, m_end}) {
        setButtonLook(b, ButtonLook::Outlined);
        b->setStyleSheet(QStringLiteral("padding-top: 10px; padding-bottom: 10px;"));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        footerLayout->addWidget(b, 1);
    }
    connect(m_start, &QPushButton::clicked, this, [this] { runOutlineAction(false); });
    connect(m_end, &QPushButton::clicked, this, [this] { runOutlineAction(true); });
    column->addWidget(footer);

    // Brings the list and the empty text into a matching state before any headings are set.
    rebuildRows();
}

// Lowers the flag that later() checks, so a jump still waiting is dropped with the panel.
OutlinePanel::~OutlinePanel()
{
    *m_alive = false;
}

void OutlinePanel::bindController(EditorController &controller, FontSettingsService *fonts)
{
    const QPointer<EditorController> guard(&controller);
    // One function serves all the change signals and reads everything again. That stays cheap
    // because each setter returns early on an equal value. fonts may be null, but it is held as a
    // plain pointer and must otherwise outlive these connections.
    const auto pull = [this, guard, fonts] {
        if (!guard)
            return;
        setMaxLevel(guard->outlineLevel.get());
        if (fonts)
            setFontSize(fonts->fontSize.get());
        setHeadings(guard->outline.get());
    };
    // The signals report only later changes, so the present state is fetched once here.
    pull();
    connect(&controller.outline, &ObservableSignal::changed, this, pull);
    connect(&controller.outlineLevel, &ObservableSignal::changed, this, pull);
    if (fonts)
        connect(&fonts->fontSize, &ObservableSignal::changed, this, pull);
    // Setting the level may bring a change signal back to pull, which then finds the level already
    // in place and stops there.
    connect(this, &OutlinePanel::maxLevelChosen, &controller, [guard](int level) {
        if (guard)
            guard->outlineLevel.set(level);
    });
    // The same holds for the headings: m_headings already has the edit when the signal goes out,
    // so the list that comes back is equal.
    connect(this, &OutlinePanel::headingsEdited, &controller, [guard](const QList<OutlineHeading> &headings) {
        if (guard)
            guard->outline.set(headings);
    });
}

void OutlinePanel::setHeadings(const QList<OutlineHeading> &headings)
{
    if (headings == m_headings)
        return;
    m_headings = headings;
    rebuildRows();
}

void OutlinePanel::setMaxLevel(int level)
{
    // A level of 0 becomes 1 and one of 7 becomes 3. The clamped value stays in the panel and is
    // not written to the controller.
    level = std::clamp(level, 1, OutlineLevelChips::chipCount);
    m_chips->setCurrentLevel(level);
    if (level == m_maxLevel)
        return;
    m_maxLevel = level;
    rebuildRows();
}

void OutlinePanel::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    // The size matters only to the view, so the rows are not rebuilt.
    m_fontSize = size;
    m_view->setFontSize(size);
}

QList<OutlineRow> OutlinePanel::rows() const
{
    QList<OutlineRow> out;
    for (int i = 0; i < m_model->rowCount(); ++i)
        out.append(m_view->rowAt(i));
    return out;
}

bool OutlinePanel::showsEmptyText() const
{
    // isHidden() reads the label's own flag, so the answer is right even while the panel itself is
    // not on screen; isVisible() would be false then.
    return !m_empty->isHidden();
}

void OutlinePanel::rebuildRows()
{
    // The list changes only the rows whose look changed; it lays out and paints what is in sight.
    m_model->setOutline(m_headings, m_maxLevel);
    // Exactly one of the list and the empty text is shown. With headings present but none within
    // the chosen level, a model without rows brings up the empty text too.
    const bool none = m_model->rowCount() == 0;
    m_view->setHidden(none);
    m_empty->setHidden(!none);
}

void OutlinePanel::later(std::function<void()> action)
{
    // The scheduled function holds the flag weakly and not the panel. After two frames it runs the
    // action only if the flag still exists and is true.
    const std::weak_ptr<bool> alive = m_alive;
    m_scheduler->schedule(2 * frameMs, [alive, action = std::move(action)] {
        const std::shared_ptr<bool> live = alive.lock();
        if (live && *live)
            action();
    });
}

void OutlinePanel::activateHeading(const OutlineHeading &heading)
{
    // The line and the functions are copied, so a delayed jump depends neither on the heading
    // reference nor on the panel's members.
    const int line = heading.line;
    const OutlineActions actions = m_actions;
    const auto action = [actions, line] {
        // Visibility is asked when the jump runs, which may be after the closing. If both preview
        // and editor are visible, both move to the line.
        if (actions.previewVisible && actions.previewVisible() && actions.requestPreviewScroll)
            actions.requestPreviewScroll(line, 0);
        if (actions.editorVisible && actions.editorVisible() && actions.jumpEditorToLineEnd)
            actions.jumpEditorToLineEnd(line);
    };
    // A close function takes precedence and the jump waits. A docked panel on a page without an
    // open drawer jumps at once. In the remaining cases, a drawer panel or a docked one while a
    // drawer is open, the drawer is closed first and the jump waits.
    if (m_onClose) {
        m_onClose();
        later(action);
    } else if (!m_asDrawer && !(m_actions.pageHasOpenDrawer && m_actions.pageHasOpenDrawer())) {
        action();
    } else {
        if (m_actions.closeDrawer)
            m_actions.closeDrawer();
        later(action);
    }
}

void OutlinePanel::toggleHeading(const OutlineHeading &heading)
{
    for (OutlineHeading &h : m_headings) {
        // A heading is found by line and title together, and only the first match is flipped.
        if (h.line == heading.line && h.title == heading.title) {
            h.expanded = !h.expanded;
            break;
        }
    }
    rebuildRows();
    // Sent after the rows are rebuilt, with the whole list and not just the changed heading.
    Q_EMIT headingsEdited(m_headings);
}

void OutlinePanel::runOutlineAction(bool toEnd)
{
    const std::function<void()> jump = toEnd ? m_actions.jumpToEnd : m_actions.jumpToStart;
    // Checked before anything closes, so a missing jump function leaves the panel or drawer open.
    if (!jump)
        return;
    if (m_onClose) {
        m_onClose();
        later(jump);
    } else if (m_asDrawer) {
        // Here only m_asDrawer decides. Unlike activateHeading, a docked panel does not ask
        // whether the page has an open drawer and jumps directly.
        if (m_actions.closeDrawer)
            m_actions.closeDrawer();
        later(jump);
    } else {
        jump();
    }
}
