#include "editor/ui/OutlinePanel.h"

#include "core/FontSettingsService.h"
#include "core/ui/AppStyle.h"
#include "editor/EditorController.h"
#include "editor/PositionSync.h"
#include "editor/QtScheduler.h"
#include "editor/ui/OutlineLevelChips.h"
#include "editor/ui/OutlineRow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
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
    m_chips = new OutlineLevelChips(m_maxLevel, [this](int level) {
        setMaxLevel(level);
        Q_EMIT maxLevelChosen(level);
    }, header);
    headerLayout->addWidget(m_chips, 0, Qt::AlignLeft);
    column->addWidget(header);
    column->addWidget(divider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("outlineRows"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost = new QWidget(m_scroll);
    m_rowsHost->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 2, 10, 2);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsHost);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    m_empty = new QLabel(QStringLiteral("暂无标题"), this);
    m_empty->setObjectName(QStringLiteral("outlineEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    QPalette emptyPal = m_empty->palette();
    emptyPal.setColor(QPalette::WindowText, QColor(0x75, 0x75, 0x75));
    m_empty->setPalette(emptyPal);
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

    rebuildRows();
}

OutlinePanel::~OutlinePanel()
{
    *m_alive = false;
}

OutlinePanel *OutlinePanel::forController(EditorController &controller, FontSettingsService *fonts,
                                          PositionSync &sync, bool asDrawer, std::function<void()> onClose,
                                          std::function<bool()> pageHasOpenDrawer, std::function<void()> closeDrawer,
                                          QWidget *parent)
{
    OutlineActions actions;
    actions.previewVisible = [&controller] { return controller.isPreviewVisible(); };
    actions.editorVisible = [&controller] { return controller.isEditorVisible(); };
    actions.requestPreviewScroll = [&sync](int line, double alignment) { sync.requestPreviewScroll(line, alignment); };
    actions.jumpEditorToLineEnd = [&sync](int line) { sync.jumpEditorToLineEnd(line); };
    actions.jumpToStart = [&sync] { sync.jumpToStart(); };
    actions.jumpToEnd = [&sync] { sync.jumpToEnd(); };
    actions.pageHasOpenDrawer = std::move(pageHasOpenDrawer);
    actions.closeDrawer = std::move(closeDrawer);
    auto *panel = new OutlinePanel(std::move(actions), asDrawer, std::move(onClose), nullptr, parent);
    panel->bindController(controller, fonts);
    return panel;
}

void OutlinePanel::bindController(EditorController &controller, FontSettingsService *fonts)
{
    const QPointer<EditorController> guard(&controller);
    const auto pull = [this, guard, fonts] {
        if (!guard)
            return;
        setMaxLevel(guard->outlineLevel.get());
        if (fonts)
            setFontSize(fonts->fontSize.get());
        setHeadings(guard->outline.get());
    };
    pull();
    connect(&controller.outline, &ObservableSignal::changed, this, pull);
    connect(&controller.outlineLevel, &ObservableSignal::changed, this, pull);
    if (fonts)
        connect(&fonts->fontSize, &ObservableSignal::changed, this, pull);
    connect(this, &OutlinePanel::maxLevelChosen, &controller, [guard](int level) {
        if (guard)
            guard->outlineLevel.set(level);
    });
    connect(this, &OutlinePanel::headingsEdited, &controller, [guard](const QList<OutlineHeading> &headings) {
        if (guard)
            guard->outline.set(headings);
    });
}

void OutlinePanel::setHeadings(const QList<OutlineHeading> &headings)
{
    if (headings == m_headings && !m_rows.isEmpty())
        return;
    m_headings = headings;
    rebuildRows();
}

void OutlinePanel::setMaxLevel(int level)
{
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
    m_fontSize = size;
    // Rows are built at a font size.
    dropRows();
    rebuildRows();
}

QList<OutlineRow *> OutlinePanel::rows() const
{
    // Asked of a hidden panel, the rows it would show.
    const_cast<OutlinePanel *>(this)->buildRows();
    QList<OutlineRow *> out;
    for (const QPointer<OutlineRow> &row : m_rows) {
        if (row)
            out.append(row.data());
    }
    return out;
}

bool OutlinePanel::showsEmptyText() const
{
    return !m_empty->isHidden();
}

void OutlinePanel::rebuildRows()
{
    // A panel nobody sees (the drawer of the other layout) builds its rows when it is shown.
    m_rowsStale = true;
    if (isVisible())
        buildRows();
    const bool none = visibleOutlineHeadings(m_headings, m_maxLevel).isEmpty();
    m_scroll->setHidden(none);
    m_empty->setHidden(!none);
}

void OutlinePanel::buildRows()
{
    if (!m_rowsStale)
        return;
    m_rowsStale = false;
    // Rows are kept and shown another heading where they can: an edit that moves the headings
    // below it by a line changes no widget, and typing in a long note stays cheap.
    const QList<OutlineHeading> within = outlineHeadingsWithinLevel(m_headings, m_maxLevel);
    const QList<OutlineHeading> visible = visibleOutlineHeadings(m_headings, m_maxLevel);
    m_rows.removeAll(QPointer<OutlineRow>());
    for (int i = 0; i < visible.size(); ++i) {
        const OutlineHeading &heading = visible[i];
        const bool hasChildren = headingHasChildren(heading, within);
        if (i < m_rows.size()) {
            m_rows[i]->setHeading(heading, hasChildren);
            continue;
        }
        auto *row = new OutlineRow(heading, hasChildren, m_fontSize, {}, {}, m_rowsHost);
        row->setActions([this, row] { activateHeading(row->heading()); }, [this, row] { toggleHeading(row->heading()); });
        m_rowsLayout->insertWidget(i, row);
        row->show();
        m_rows.append(row);
    }
    // Rows left over may be the sender of the event that led here: they go once it returns.
    while (m_rows.size() > visible.size()) {
        const QPointer<OutlineRow> row = m_rows.takeLast();
        row->hide();
        m_rowsLayout->removeWidget(row);
        row->deleteLater();
    }
}

void OutlinePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    buildRows();
}

void OutlinePanel::dropRows()
{
    for (const QPointer<OutlineRow> &row : std::as_const(m_rows)) {
        if (row) {
            row->hide();
            m_rowsLayout->removeWidget(row);
            row->deleteLater();
        }
    }
    m_rows.clear();
}

void OutlinePanel::later(std::function<void()> action)
{
    const std::weak_ptr<bool> alive = m_alive;
    m_scheduler->schedule(2 * frameMs, [alive, action = std::move(action)] {
        const std::shared_ptr<bool> live = alive.lock();
        if (live && *live)
            action();
    });
}

void OutlinePanel::activateHeading(const OutlineHeading &heading)
{
    const int line = heading.line;
    const OutlineActions actions = m_actions;
    const auto action = [actions, line] {
        if (actions.previewVisible && actions.previewVisible() && actions.requestPreviewScroll)
            actions.requestPreviewScroll(line, 0);
        if (actions.editorVisible && actions.editorVisible() && actions.jumpEditorToLineEnd)
            actions.jumpEditorToLineEnd(line);
    };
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
        if (h.line == heading.line && h.title == heading.title) {
            h.expanded = !h.expanded;
            break;
        }
    }
    rebuildRows();
    Q_EMIT headingsEdited(m_headings);
}

void OutlinePanel::runOutlineAction(bool toEnd)
{
    const std::function<void()> jump = toEnd ? m_actions.jumpToEnd : m_actions.jumpToStart;
    if (!jump)
        return;
    if (m_onClose) {
        m_onClose();
        later(jump);
    } else if (m_asDrawer) {
        if (m_actions.closeDrawer)
            m_actions.closeDrawer();
        later(jump);
    } else {
        jump();
    }
}
