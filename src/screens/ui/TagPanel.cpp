/*
 * Lists the tags with their note counts, lets the user toggle them as a filter, and starts adding,
 * renaming and deleting. The panel holds no tag data of its own: rebuildList makes the rows from
 * the controller's tags, its selected ids and the words in the filter field, and runs again when
 * the tags, the words or the theme change. A change of selection alone takes the shorter path,
 * refreshFilterState. Taps and dialog answers go to the controller, and the rows follow its
 * signals.
 */
#include "screens/ui/TagPanel.h"

#include "core/ui/AppStyle.h"
#include "core/ui/ErrorGuard.h"
#include "screens/HomeController.h"
#include "screens/ui/FilterField.h"
#include "screens/ui/FilterWords.h"
#include "text/keywords/KeywordSplit.h"
#include "screens/ui/FormDialog.h"
#include "screens/ui/HomeIcons.h"
#include "screens/ui/SideListView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// These keys tie a row's buttons, made in rebuildList, to the branches of the buttonTapped slot.
const QString kEditKey = QStringLiteral("edit");
const QString kDeleteKey = QStringLiteral("delete");
} // namespace

TagPanel::TagPanel(HomeController &controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("TagPanel"));
    // A QWidget subclass without its own painting shows a style sheet background only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(4);
    m_title = new QLabel(QStringLiteral("标签管理"), header);
    m_title->setObjectName(QStringLiteral("tagPanelTitle"));
    row->addWidget(m_title, 1);
    m_clear = new QPushButton(header);
    m_clear->setObjectName(QStringLiteral("clearFilterButton"));
    setButtonLook(m_clear, ButtonLook::Text);
    m_clear->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 8px; min-width: 0px; min-height: 0px; }"));
    row->addWidget(m_clear);
    m_add = new QToolButton(header);
    m_add->setObjectName(QStringLiteral("addTagButton"));
    m_add->setToolTip(QStringLiteral("添加标签"));
    m_add->setIconSize(QSize(22, 22));
    row->addWidget(m_add);
    column->addWidget(header);

    auto *filterBox = new QWidget(this);
    auto *filterRow = new QHBoxLayout(filterBox);
    filterRow->setContentsMargins(8, 4, 8, 4);
    m_filter = new FilterField(QStringLiteral("筛选标签（空格分隔）"), [this](const QString &) { rebuildList(); }, filterBox);
    m_filter->setObjectName(QStringLiteral("tagFilterField"));
    filterRow->addWidget(m_filter);
    column->addWidget(filterBox);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addSpacing(4);

    m_stack = new QStackedWidget(this);
    m_list = new SideListView(m_stack);
    m_list->setObjectName(QStringLiteral("tagListView"));
    m_list->setDividers(true);
    // Room for edit and delete; a conflict tag has only edit, yet its row keeps the second place.
    m_list->setButtonSlots(2);
    m_stack->addWidget(m_list);
    m_empty = new QLabel(m_stack);
    m_empty->setObjectName(QStringLiteral("tagListEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(16, 16, 16, 16);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    // The callback rebuilds the list, whose row icons carry the theme's colour, so it is
    // registered after the filter field, the list and the empty label exist.
    watchAppTheme(this, [this](const AppTheme &theme) {
        m_add->setIcon(homeIcon(HomeGlyph::Add, theme.onSurface));
        m_title->setFont(appFont(theme.style(TextRole::TitleMedium)));
        m_empty->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 140);"));
        // The selector matches the object name set above, which keeps the rule off the child
        // widgets; renaming the object alone would lose the background.
        setStyleSheet(QStringLiteral("#TagPanel { background: rgba(%1, %2, %3, 255); }")
                          .arg(theme.background.red()).arg(theme.background.green()).arg(theme.background.blue()));
        rebuildList();
    });

    connect(m_clear, &QPushButton::clicked, this, [this] { guardUi(this, [&] { m_controller.clearTagFilter(); }); });
    connect(m_add, &QToolButton::clicked, this, [this] { promptAddTag(); });
    connect(m_list, &SideListView::rowTapped, this, [this](const QString &id) {
        guardUi(this, [&] { m_controller.toggleTagFilter(id); });
    });
    connect(m_list, &SideListView::buttonTapped, this, [this](const QString &id, const QString &key) {
        if (key == kEditKey)
            promptRenameTag(id);
        else if (key == kDeleteKey)
            confirmAndDeleteTag(id);
    });
    connect(&m_controller.tags, &ObservableSignal::changed, this, [this] { rebuildList(); });
    connect(&m_controller.selectedTagIds, &ObservableSignal::changed, this, [this] { refreshFilterState(); });
    rebuildList();
}

void TagPanel::setDrawerForm(bool drawer)
{
    m_drawer = drawer;
}

QString TagPanel::rowText(const Tag &tag)
{
    // A tag named work with 3 notes reads "work (3)".
    return tag.name + QStringLiteral(" (") + QString::number(tag.noteCount) + QStringLiteral(")");
}

QString TagPanel::emptyText() const
{
    // Asks the stack and not the label's visibility, so it also answers while the panel is hidden;
    // an empty result means the list page is up.
    return m_stack->currentWidget() == m_empty ? m_empty->text() : QString();
}

void TagPanel::rebuildList()
{
    const QStringList words = splitKeywords(m_filter->text());
    const QStringList &selected = m_controller.selectedTagIds.get();
    const QColor ink = currentAppTheme().onSurface;
    const SideListButton edit{kEditKey, homeIcon(HomeGlyph::Edit, ink), QStringLiteral("编辑")};
    const SideListButton remove{kDeleteKey, homeIcon(HomeGlyph::Delete, ink), QStringLiteral("删除")};
    const QList<Tag> &tags = m_controller.tags.get();
    QList<SideListEntry> entries;
    for (const Tag &tag : tags) {
        // A tag without an id is left out, as the id is what a tap reports. The words are matched
        // against both name and namePinyin.
        if (tag.id.isEmpty() || !matchesFilterWords(tag.name, tag.namePinyin, words))
            continue;
        QList<SideListButton> buttons{edit};
        // Conflict tags can be renamed but not deleted from here.
        if (!isConflictTagId(tag.id))
            buttons.append(remove);
        entries.append({tag.id, rowText(tag), QIcon(), selected.contains(tag.id), buttons});
    }
    // Read before the move below, after which the content of entries can no longer be relied on.
    const bool none = entries.isEmpty();
    m_list->listModel()->setEntries(std::move(entries));
    if (none) {
        m_empty->setText(tags.isEmpty() ? QStringLiteral("暂无标签，点击右上角添加") : QStringLiteral("无匹配标签"));
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
    refreshFilterState();
}

void TagPanel::refreshFilterState()
{
    const QStringList &selected = m_controller.selectedTagIds.get();
    m_list->listModel()->setSelectedIds(selected);
    // The count covers all selected ids, also those of tags the filter words hide: with 2 selected
    // and one of them shown, the button reads 清除筛选(2).
    m_clear->setVisible(!selected.isEmpty());
    m_clear->setText(QStringLiteral("清除筛选(") + QString::number(selected.size()) + QStringLiteral(")"));
}

// Gives a copy, so the caller does not hold on to the controller's list, which may change later.
std::optional<Tag> TagPanel::tagById(const QString &tagId) const
{
    for (const Tag &tag : m_controller.tags.get()) {
        if (tag.id == tagId)
            return tag;
    }
    return std::nullopt;
}

void TagPanel::promptAddTag()
{
    // The callback takes the controller and not the panel, so it does not depend on the panel
    // still being there; the controller has to outlive the dialog. A cancelled or empty entry
    // creates nothing.
    HomeController *controller = &m_controller;
    showTextFieldDialog(this, QStringLiteral("添加标签"), QStringLiteral("标签名称"), QString(), QString(),
                        [controller](const TextInputResult &result) {
                            if (result.isText() && !result.text.isEmpty())
                                controller->tagCommands().create(result.text);
                        });
}

void TagPanel::promptRenameTag(const QString &tagId)
{
    const std::optional<Tag> tag = tagById(tagId);
    // The tag may have gone since its row was built; then no dialog opens.
    if (!tag)
        return;
    HomeController *controller = &m_controller;
    // tagId is captured by value, because the reference belongs to the tap and the answer can come
    // later.
    showTextFieldDialog(this, QStringLiteral("修改标签"), QStringLiteral("标签名称"), tag->name, QString(),
                        [controller, tagId](const TextInputResult &result) {
                            if (result.isText() && !result.text.isEmpty())
                                controller->tagCommands().rename(tagId, result.text);
                        });
}

void TagPanel::confirmAndDeleteTag(const QString &tagId)
{
    const std::optional<Tag> tag = tagById(tagId);
    if (!tag)
        return;
    HomeController *controller = &m_controller;
    // The removal waits for a yes and goes by id, so the name serves only for the question.
    showQuestionDialog(this, QStringLiteral("删除标签"), QStringLiteral("确定删除标签「") + tag->name + QStringLiteral("」吗？"),
                       QStringLiteral("删除"), true, [controller, tagId](bool yes) {
                           if (yes)
                               controller->tagCommands().remove(tagId);
                       });
}
