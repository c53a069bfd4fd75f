/*
 * Lets the user search notes by keywords and shows the hits as they arrive. The field, scope box
 * and button feed the search controller; its signals lead back to SearchHitModel, which
 * SearchHitDelegate paints through ClampedText, and to a stack that shows a busy bar, the list or
 * a text. Replaced results reset the model, while appended ones are gathered by a timer and
 * inserted together. Every row has the same height, which the list relies on. On phones the panel
 * also takes and drops keyboard focus around a search.
 */
#include "screens/ui/SearchPanel.h"

#include "core/Async.h"
#include "core/FreeOffThread.h"

#include "core/Os.h"
#include "core/ServiceRegistry.h"
#include "core/ui/AppStyle.h"
#include "core/ui/ErrorGuard.h"
#include "core/ui/Toast.h"
#include "screens/HomeController.h"
#include "screens/ui/HomeDrawer.h"
#include "screens/ui/HomeIcons.h"
#include "screens/ui/HomePage.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The clear glyph behind the field: a cross in a filled circle.
QIcon clearIcon(const QColor &color)
{
    QIcon icon;
    // One pixmap each for scale 1, 2 and 3. The shapes are given on an 18 unit grid and multiplied
    // by s, so at size 36 the circle runs from 3 to 33 instead of 1.5 to 16.5.
    for (const int size : {18, 36, 54}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size / 18.0;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(1.5 * s, 1.5 * s, 15 * s, 15 * s));
        QPen cross(Qt::white, 1.6 * s, Qt::SolidLine, Qt::RoundCap);
        p.setPen(cross);
        p.drawLine(QPointF(6.3 * s, 6.3 * s), QPointF(11.7 * s, 11.7 * s));
        p.drawLine(QPointF(11.7 * s, 6.3 * s), QPointF(6.3 * s, 11.7 * s));
        // Painting has to end before the pixmap is handed on, as a pixmap must not be copied while
        // a painter is active on it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QColor withAlpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// The longest start of text that fits in width, not splitting a surrogate pair.
qsizetype fittingPrefix(const QString &text, const QFontMetricsF &metrics, double width)
{
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        // Rounding up makes low = mid a step forward even when the two are neighbours: with low 3
        // and high 4, mid is 4, where rounding down would give 3 for ever. The search takes the
        // width to grow with the length. The empty start is never measured, so a negative width
        // gives 0.
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    // A high surrogate at the end means that its second half was cut off, so the whole character
    // is left out.
    if (low > 0 && low < text.size() && text.at(low - 1).isHighSurrogate())
        --low;
    return low;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void SearchHitModel::setHits(QList<SearchHit> hits, QStringList keywords)
{
    beginResetModel();
    // The old list is moved out and handed over only after the reset has ended, so that views no
    // longer refer to its rows and the release of many hits does not hold up this call. Hits and
    // keywords change within one reset, since the delegate highlights the one with the other.
    QList<SearchHit> old = std::exchange(m_hits, std::move(hits));
    m_keywords = std::move(keywords);
    endResetModel();
    freeOffThread(std::move(old));
}

void SearchHitModel::appendHits(const QList<SearchHit> &hits)
{
    // hits is the full list so far, and its first rows must be the ones already held; only the
    // sizes are compared. With 100 rows held and 130 given, rows 100 to 129 are inserted. A list
    // that is not longer changes nothing. The keywords stay, so this suits only hits of the same
    // search.
    const qsizetype first = m_hits.size();
    if (hits.size() <= first)
        return;
    beginInsertRows({}, int(first), int(hits.size() - 1));
    // A copy of the new rows only, so that the controller's next append copies nothing.
    m_hits.append(hits.sliced(first));
    endInsertRows();
}

int SearchHitModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent must report 0 rows.
    return parent.isValid() ? 0 : int(m_hits.size());
}

QVariant SearchHitModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_hits.size())
        return {};
    const SearchHit &hit = m_hits.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return hit.note.title;
    case Qt::ToolTipRole:
        return hit.context;
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------

ClampedText ClampedText::layout(const QString &text, const QFont &font, double width, int maxLines)
{
    ClampedText result;
    width = std::max(width, 1.0);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    // Start of the current paragraph within text. Lines are measured per paragraph, but
    // sourceStart has to count from the start of the whole text, because highlight ranges do.
    int offset = 0;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : paragraphs) {
        QTextLayout measure(paragraph, font);
        measure.setTextOption(option);
        measure.beginLayout();
        QList<std::pair<int, int>> spans;
        for (QTextLine line = measure.createLine(); line.isValid(); line = measure.createLine()) {
            line.setLineWidth(width);
            spans.append({line.textStart(), line.textLength()});
        }
        measure.endLayout();
        // An empty paragraph still takes up a line.
        if (spans.isEmpty())
            spans.append({0, 0});
        for (const auto &[start, length] : spans) {
            // Text is cut only when a further line turns up with maxLines already filled; text
            // that fills the lines exactly stays whole.
            if (result.lines.size() == maxLines) {
                result.cut = true;
                break;
            }
            result.lines.append({paragraph.mid(start, length), offset + start, false});
        }
        if (result.cut)
            break;
        // The extra 1 is the newline removed by the split: in "ab\ncd" the second paragraph starts
        // at 3.
        offset += int(paragraph.size()) + 1;
    }
    if (!result.cut || result.lines.isEmpty())
        return result;

    // The last line takes what fits of the rest of its paragraph, then the ellipsis.
    Line &last = result.lines.last();
    // Starts from the source again instead of the wrapped line, which may have ended early at a
    // word boundary. It stops at the newline, so the next paragraph is not drawn into this line.
    QString rest = text.mid(last.sourceStart);
    const qsizetype lineEnd = rest.indexOf(QLatin1Char('\n'));
    if (lineEnd >= 0)
        rest.truncate(lineEnd);
    const QFontMetricsF metrics(font);
    const double room = width - metrics.horizontalAdvance(QString(ellipsis));
    QString kept = rest.left(fittingPrefix(rest, metrics, room));
    // Blanks before the ellipsis are dropped, so it follows directly on the last visible
    // character.
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    last.text = kept + ellipsis;
    last.cut = true;
    return result;
}

QString ClampedText::leadToMatch(const QString &text, int matchStart, const QFont &font, double width, int maxLines)
{
    // Callers pass -1 when there is no match, and the text then stays as it is.
    if (matchStart < 0 || matchStart >= text.size())
        return text;
    const ClampedText clamped = layout(text, font, width, maxLines);
    if (!clamped.cut || clamped.lines.isEmpty())
        return text;
    const Line &last = clamped.lines.last();
    // The ellipsis of a cut line is not part of the source and is taken off the count. A last line
    // that starts at 40 and holds 21 characters with the ellipsis ends at 60: a match at 59 is
    // visible, one at 60 is not. Only the start of the match counts here.
    const int shownEnd = last.sourceStart + int(last.text.size()) - (last.cut ? 1 : 0);
    if (matchStart < shownEnd)
        return text;
    // Goes back at most leadChars characters and stops behind a newline, so the lead stays in the
    // paragraph of the match. If the loop below meets a blank, the start moves right behind it:
    // for a match at 50 with the nearest blank at 46, the text starts at 47. Without a blank the
    // lead may begin inside a word.
    int start = matchStart;
    const int earliest = std::max(0, matchStart - leadChars);
    while (start > earliest && text.at(start - 1) != QLatin1Char('\n'))
        --start;
    // Within the lead, the text starts after the last blank before the match when there is one.
    for (int i = matchStart - 1; i >= start; --i) {
        if (text.at(i).isSpace()) {
            start = i + 1;
            break;
        }
    }
    // The result no longer shares positions with text, so ranges found in text must not be used on
    // it.
    return QString(ellipsis) + text.mid(start);
}

double ClampedText::lineHeight(const QFont &font)
{
    // A font height of 16 gives 21.6, rounded up to 22. paint and rowHeight both use this value,
    // and the text fills its row only as long as they agree.
    return std::ceil(QFontMetricsF(font).height() * 1.35);
}

void ClampedText::paint(QPainter &painter, QPointF topLeft, const QFont &font, const QColor &ink,
                        const QList<NoteSearchController::TextRange> &ranges, const QColor &highlight) const
{
    const QFontMetricsF metrics(font);
    const double step = lineHeight(font);
    // Centred in the line, with room above and below for Chinese glyphs.
    const double ascent = (step - metrics.height()) / 2 + metrics.ascent();
    painter.save();
    painter.setFont(font);
    double y = topLeft.y();
    for (const Line &line : lines) {
        // Source characters on this line, without the added ellipsis, which is therefore never
        // highlighted.
        const int shown = int(line.text.size()) - (line.cut ? 1 : 0);
        const int begin = line.sourceStart;
        const int end = begin + shown;
        for (const NoteSearchController::TextRange &range : ranges) {
            // Keeps the part of the range that lies on this line. For a line covering 40 to 60 and
            // a range from 55 with length 10, characters 15 to 20 of the line are filled. A range
            // across a line break gets a piece on each line.
            const int a = std::max(begin, range.start);
            const int b = std::min(end, range.start + range.length);
            if (a >= b)
                continue;
            const double x0 = metrics.horizontalAdvance(line.text.left(a - begin));
            const double x1 = metrics.horizontalAdvance(line.text.left(b - begin));
            painter.fillRect(QRectF(topLeft.x() + x0, y + (step - metrics.height()) / 2, x1 - x0, metrics.height()),
                             highlight);
        }
        // The text is drawn after the fills, so the highlight lies behind the glyphs.
        painter.setPen(ink);
        painter.drawText(QPointF(topLeft.x(), y + ascent), line.text);
        y += step;
    }
    painter.restore();
}

// ---------------------------------------------------------------------------------------------

SearchHitDelegate::SearchHitDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

QFont SearchHitDelegate::titleFont() const
{
    QFont font = appFont(currentAppTheme().style(TextRole::TitleSmall));
    font.setWeight(QFont::Bold);
    return font;
}

QFont SearchHitDelegate::contextFont() const
{
    return appFont(currentAppTheme().style(TextRole::BodyMedium));
}

double SearchHitDelegate::textWidth() const
{
    const int viewWidth = m_view->viewport()->width();
    // Before the view has a size, 280 stands in for its width. The floor of 40 keeps the layout
    // usable in a very narrow panel.
    return std::max(40, (viewWidth > 0 ? viewWidth : 280) - 2 * paddingX);
}

int SearchHitDelegate::rowHeight() const
{
    // Does not depend on the hit: a short context still reserves all its lines. The list is set to
    // uniform item sizes and measures one row for all, so a height that varied by hit would
    // misplace rows.
    const double height = 2 * paddingY + ClampedText::lineHeight(titleFont()) + titleGap
                          + contextLines * ClampedText::lineHeight(contextFont());
    return int(std::ceil(height));
}

QSize SearchHitDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(int(textWidth()) + 2 * paddingX, rowHeight());
}

void SearchHitDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The hit and the keywords are read straight from the model, not through roles, so a view with
    // another model, such as a proxy, would paint no rows.
    const auto *model = qobject_cast<const SearchHitModel *>(index.model());
    if (!model)
        return;
    const SearchHit &hit = model->hit(index.row());
    const AppTheme &theme = currentAppTheme();
    const QRect rect = option.rect;
    painter->save();
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(rect, theme.subtle);
    painter->setPen(withAlpha(theme.outline, 255));
    painter->drawLine(rect.left() + paddingX, rect.bottom(), rect.right() - paddingX, rect.bottom());

    const QColor highlight = withAlpha(theme.primary, 72);
    const double width = textWidth();
    const QFont title = titleFont();
    const QFont context = contextFont();
    double y = rect.top() + paddingY;
    ClampedText::layout(hit.note.title, title, width, 1)
        .paint(*painter, QPointF(rect.left() + paddingX, y), title, theme.onSurface,
               NoteSearchController::keywordRanges(hit.note.title, model->keywords()), highlight);
    y += ClampedText::lineHeight(title) + titleGap;
    // A match past the shown lines is brought into them.
    const QList<NoteSearchController::TextRange> matches = NoteSearchController::keywordRanges(hit.context, model->keywords());
    // Takes the smallest start, so the ranges need not come in order; -1 remains when the context
    // has no match.
    int firstMatch = -1;
    for (const NoteSearchController::TextRange &match : matches)
        firstMatch = firstMatch < 0 ? match.start : std::min(firstMatch, match.start);
    const QString shown = ClampedText::leadToMatch(hit.context, firstMatch, context, width, contextLines);
    // If the text was shifted to bring a match into view, the ranges of the full context no longer
    // fit and are looked up again in the shown text; otherwise the ones already found are reused.
    ClampedText::layout(shown, context, width, contextLines)
        .paint(*painter, QPointF(rect.left() + paddingX, y), context, withAlpha(theme.onSurface, 178),
               shown == hit.context ? matches : NoteSearchController::keywordRanges(shown, model->keywords()),
               highlight);
    painter->restore();
}

// ---------------------------------------------------------------------------------------------

SearchPanel::SearchPanel(NoteSearchController &controller, bool drawerForm, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_home(controller.home()), m_drawer(drawerForm)
{
    setObjectName(QStringLiteral("SearchPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 0);
    column->setSpacing(10);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("searchButton"));
    setButtonLook(m_button, ButtonLook::Filled);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_button);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchKeywordField"));
    m_field->setPlaceholderText(QStringLiteral("关键字（空格分隔）"));
    // Set before textChanged is connected, so filling the field from the controller's query does
    // not write it back.
    m_field->setText(m_controller.query.get());
    auto *searchGlyph = m_field->addAction(QIcon(), QLineEdit::LeadingPosition);
    // Disabled because the glyph is only decoration and nothing is connected to it.
    searchGlyph->setEnabled(false);
    auto *clear = m_field->addAction(QIcon(), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("searchClearAction"));
    clear->setToolTip(QStringLiteral("清除"));
    column->addWidget(m_field);

    auto *scopeRow = new QHBoxLayout;
    scopeRow->setSpacing(8);
    m_scopeLabel = new QLabel(QStringLiteral("笔记本"), this);
    m_scopeLabel->setObjectName(QStringLiteral("searchScopeLabel"));
    scopeRow->addWidget(m_scopeLabel);
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("searchScopeDropdown"));
    // The box takes its width from the minimum of 6 characters, not from the longest notebook
    // title, so long titles cannot widen the panel.
    m_scope->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_scope->setMinimumContentsLength(6);
    m_scope->setStyleSheet(QStringLiteral("QComboBox { padding: 6px 10px; }"));
    scopeRow->addWidget(m_scope, 1);
    column->addLayout(scopeRow);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("searchResultsView"));
    m_busyBox = new QWidget(m_stack);
    auto *busyLayout = new QVBoxLayout(m_busyBox);
    m_progress = new QProgressBar(m_busyBox);
    m_progress->setObjectName(QStringLiteral("searchProgress"));
    // An empty range turns the bar into a moving busy indicator without a value.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(120, 4);
    busyLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    m_stack->addWidget(m_busyBox);

    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("searchResultsList"));
    m_model = new SearchHitModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SearchHitDelegate(m_list));
    m_list->setUniformItemSizes(true);
    // Tens of thousands of hits are laid out a batch at a time between events.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(2000);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_list);

    m_empty = new QLabel(m_stack);
    m_empty->setObjectName(QStringLiteral("searchEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    watchAppTheme(this, [this, searchGlyph, clear](const AppTheme &theme) {
        m_button->setIcon(homeIcon(HomeGlyph::Search, theme.onPrimary));
        searchGlyph->setIcon(homeIcon(HomeGlyph::Search, withAlpha(theme.onSurface, 150)));
        clear->setIcon(clearIcon(withAlpha(theme.onSurface, 110)));
        m_empty->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 140);"));
        setStyleSheet(QStringLiteral("#SearchPanel { background: rgba(%1, %2, %3, 255); }")
                          .arg(theme.background.red())
                          .arg(theme.background.green())
                          .arg(theme.background.blue()));
        // The delegate takes its fonts from the theme, so row heights may differ now and the list
        // has to lay out its rows again.
        m_list->doItemsLayout();
    });

    SearchPanel *self = this;
    connect(m_button, &QPushButton::clicked, this, [self] { guardUi(self, [&] { self->runSearchFromField(); }); });
    connect(m_field, &QLineEdit::returnPressed, this, [self] { guardUi(self, [&] { self->runSearchFromField(); }); });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) { m_controller.query.set(text); });
    connect(clear, &QAction::triggered, this, [self] { guardUi(self, [&] { self->clearField(); }); });
    // activated comes only from a choice by the user, not from setCurrentIndex, so rebuildScope
    // does not set the scope. The first entry carries an invalid QVariant, which becomes
    // std::nullopt for all notebooks.
    connect(m_scope, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_scope->itemData(index);
        guardUi(this, [&] {
            m_controller.setScope(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
        });
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid() || index.row() >= m_model->rowCount())
            return;
        // A copy, so the hit stays whole if opening it replaces the model's list.
        const SearchHit hit = m_model->hit(index.row());
        guardUi(this, [&] { m_controller.openSearchHit(hit); });
    });

    connect(&m_controller.busy, &ObservableSignal::changed, this, [this] {
        // The last hits of a finished search show at once.
        if (!m_controller.busy.get() && m_appendTimer->isActive()) {
            m_appendTimer->stop();
            m_model->appendHits(m_controller.results.get());
        }
        refreshButton();
        refreshResults();
    });
    connect(&m_controller.results, &ObservableSignal::changed, this, [this] {
        // An append timer may still be pending from the previous results; appendHits then adds
        // only rows beyond those set here.
        m_model->setHits(m_controller.results.get(), m_controller.resultKeywords());
        refreshResults();
    });
    // Hits arriving in quick succession are inserted together: the list lays out all its rows
    // again for every insertion.
    m_appendTimer = new QTimer(this);
    m_appendTimer->setSingleShot(true);
    m_appendTimer->setInterval(kAppendIntervalMs);
    connect(m_appendTimer, &QTimer::timeout, this, [this] {
        m_model->appendHits(m_controller.results.get());
        refreshResults();
    });
    connect(&m_controller, &NoteSearchController::resultsAppended, this, [this] {
        // A running timer is not started again, so a steady stream of hits cannot put off the
        // insertion: it waits for one interval at most.
        if (!m_appendTimer->isActive())
            m_appendTimer->start();
    });
    connect(&m_controller.query, &ObservableSignal::changed, this, [this] { refreshResults(); });
    connect(&m_controller.scopeNotebookId, &ObservableSignal::changed, this, [this] { rebuildScope(); });
    connect(&m_home.notebooks, &ObservableSignal::changed, this, [this] { rebuildScope(); });
    connect(&m_home.searchFocusCounter, &ObservableSignal::changed, this, [this] { focusWhenRequested(); });

    // The controller keeps this function and may outlive the panel, so it holds a guarded pointer
    // instead of this.
    QPointer<SearchPanel> guard(this);
    m_controller.setToastSink([guard](const QString &title, const QString &message) {
        showToast(guard ? guard->window() : nullptr, title, message);
    });

    // The controller may hold results, a scope or a running search from before this panel existed,
    // and the signals report only later changes, so the present state is read once here.
    m_model->setHits(m_controller.results.get(), m_controller.resultKeywords());
    rebuildScope();
    refreshButton();
    refreshResults();
}

void SearchPanel::setDrawerForm(bool drawer)
{
    // Holds until the next show: showEvent sets the form anew when the panel sits in a HomeDrawer
    // or a HomePage.
    m_drawer = drawer;
}

bool SearchPanel::isMobile() const
{
    return currentOs() == Os::Android || currentOs() == Os::iOS;
}

QString SearchPanel::emptyText() const
{
    return m_stack->currentWidget() == m_empty ? m_empty->text() : QString();
}

bool SearchPanel::isBusyIndicatorShown() const
{
    return m_stack->currentWidget() == m_busyBox;
}

void SearchPanel::rebuildScope()
{
    // Clearing and refilling moves the current index several times; the blocker keeps the box from
    // announcing these steps.
    const QSignalBlocker block(m_scope);
    m_scope->clear();
    m_scope->addItem(QStringLiteral("全部笔记本"), QVariant());
    const std::optional<QString> scope = m_controller.scopeNotebookId.get();
    // Entry 0 is the one for all notebooks and stays current when there is no scope or its
    // notebook is not in the list.
    int current = 0;
    for (const Notebook &notebook : m_home.notebooks.get()) {
        QString title = notebook.title;
        title.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_scope->addItem(title, notebook.id);
        if (scope && notebook.id == *scope)
            current = m_scope->count() - 1;
    }
    m_scope->setCurrentIndex(current);
}

void SearchPanel::refreshButton()
{
    const bool busy = m_controller.busy.get();
    m_button->setText(busy ? QStringLiteral("搜索中...") : QStringLiteral("搜索"));
    m_button->setEnabled(!busy);
}

void SearchPanel::refreshResults()
{
    // Hits show as they come; the indicator only until the first ones of the latest search.
    if (m_controller.busy.get() && (m_controller.results.get().isEmpty() || !m_controller.resultsAreLatest())) {
        m_stack->setCurrentWidget(m_busyBox);
    } else if (!m_controller.results.get().isEmpty()) {
        m_stack->setCurrentWidget(m_list);
    } else {
        m_empty->setText(m_controller.query.get().isEmpty() ? QStringLiteral("输入关键字开始搜索")
                                                           : QStringLiteral("无匹配结果"));
        m_stack->setCurrentWidget(m_empty);
    }
}

void SearchPanel::runSearchFromField()
{
    m_controller.query.set(m_field->text());
    dropFocusAfter(m_controller.runSearch());
}

QFuture<void> SearchPanel::dropFocusAfter(QFuture<void> search)
{
    // The controller reports its own failures; the keyboard goes away all the same.
    co_await attemptInContext(this, std::move(search));
    if (isMobile() && isVisible())
        m_field->clearFocus();
}

void SearchPanel::clearField()
{
    {
        // Without the blocker, textChanged would set the query before clearSearch runs. The inner
        // scope ends the blocking before the controller is called, and refreshResults is then
        // called directly.
        const QSignalBlocker block(m_field);
        m_field->clear();
    }
    m_controller.clearSearch();
    refreshResults();
}

void SearchPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Inside the home page the form follows where the panel is: a drawer or a side panel.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<HomeDrawer *>(w)) {
            m_drawer = true;
            break;
        }
        if (qobject_cast<HomePage *>(w)) {
            m_drawer = false;
            break;
        }
    }
    // After the frame that shows the panel (a drawer that just opened).
    QPointer<SearchPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->focusWhenRequested();
    });
}

void SearchPanel::focusWhenRequested()
{
    // Tested before consumeSearchFocus, which uses up the request: a hidden or docked panel must
    // leave it for when the drawer is shown. Both showEvent and the counter signal lead here, and
    // the one that gets the request sets the focus.
    if (!isMobile() || !m_drawer || !isVisible())
        return;
    if (!m_home.consumeSearchFocus())
        return;
    QPointer<SearchPanel> self(this);
    QTimer::singleShot(m_focusDelay, this, [self] {
        // The panel may have been hidden again during the delay, and focus would then go to a
        // field that nobody sees.
        if (self && self->isVisible())
            self->m_field->setFocus(Qt::OtherFocusReason);
    });
}

std::function<QWidget *(HomeController &, QWidget *parent)> searchPanelPart(ServiceRegistry &registry)
{
    // The registry is captured by reference and must outlive the returned function. The search
    // controller is registered on first use and shared by later panels from the same registry. The
    // form passed here is provisional, as showEvent corrects it.
    return [&registry](HomeController &, QWidget *parent) -> QWidget * {
        if (!registry.isRegistered<NoteSearchController>())
            registerNoteSearchController(registry);
        return new SearchPanel(registry.find<NoteSearchController>(), false, parent);
    };
}
