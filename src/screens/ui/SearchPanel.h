#pragma once

#include "screens/NoteSearchController.h"

#include <QAbstractListModel>
#include <QFont>
#include <QStyledItemDelegate>
#include <QWidget>

#include <chrono>
#include <functional>

class HomeController;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPainter;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class ServiceRegistry;

// The hits of the search, one row each, in the order of the results.
class SearchHitModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setHits(QList<SearchHit> hits, QStringList keywords);
    // hits is the shown list with rows appended; those are inserted without a reset.
    void appendHits(const QList<SearchHit> &hits);
    const SearchHit &hit(int row) const { return m_hits.at(row); }
    const QStringList &keywords() const { return m_keywords; }

    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the note's title; tool tip: the context text.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<SearchHit> m_hits;
    QStringList m_keywords;
};

// Text cut to a number of wrapped lines, the last shown line ending in an ellipsis when text is
// left over; the keyword ranges are highlighted. Lines of the text ("\n") start new lines.
struct ClampedText
{
    static constexpr QChar ellipsis = QChar(0x2026);

    struct Line
    {
        QString text;       // the part shown on this line, ellipsis included
        int sourceStart = 0;
        bool cut = false;
    };

    QList<Line> lines;
    bool cut = false; // something was left out

    // The height of one line: the font's height and some room.
    static double lineHeight(const QFont &font);
    static ClampedText layout(const QString &text, const QFont &font, double width, int maxLines);
    // The text to lay out so that the match at matchStart shows: the text itself when the match
    // starts within its first maxLines lines (or there is none, -1), else an ellipsis and the text
    // from a little before the match (the start of its word, at most leadChars back, never before
    // the start of its line).
    static constexpr int leadChars = 12;
    static QString leadToMatch(const QString &text, int matchStart, const QFont &font, double width, int maxLines);
    // Draws the lines from the top-left point, one line height apart, with the ranges highlighted.
    void paint(QPainter &painter, QPointF topLeft, const QFont &font, const QColor &ink,
               const QList<NoteSearchController::TextRange> &ranges, const QColor &highlight) const;
};

// Paints one hit: the title in bold on one line, the context text below it on at most 3 lines,
// both cut with an ellipsis, the keywords highlighted. Every row has room for the 3 lines, so the
// list lays out only the rows it shows, however many hits there are.
class SearchHitDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int paddingX = 14;
    static constexpr int paddingY = 10;
    static constexpr int titleGap = 2;
    static constexpr int contextLines = 3;

    explicit SearchHitDelegate(QListView *view);

    QFont titleFont() const;
    QFont contextFont() const;
    // The width left for the texts of a row as wide as the view.
    double textWidth() const;
    // The height of every row.
    int rowHeight() const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QListView *m_view;
};

// The home keyword search: the search button, the keyword field, the notebook scope and the
// hits. It is the right side panel of the wide home layout or the end drawer of the narrow one;
// the field keeps the typed text while the panel moves between them.
class QTimer;

class SearchPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultFocusDelay{320};

    explicit SearchPanel(NoteSearchController &controller, bool drawerForm = false, QWidget *parent = nullptr);

    // Drawer form is also taken on when the panel is shown inside a home drawer.
    void setDrawerForm(bool drawer);
    bool isDrawerForm() const { return m_drawer; }
    // The wait before the field takes the focus after the search command opened the drawer.
    void setFocusDelay(std::chrono::milliseconds delay) { m_focusDelay = delay; }

    NoteSearchController &controller() const { return m_controller; }
    QPushButton *searchButton() const { return m_button; }
    QLineEdit *keywordField() const { return m_field; }
    QComboBox *scopeDropdown() const { return m_scope; }
    QListView *resultsView() const { return m_list; }
    SearchHitModel *hitModel() const { return m_model; }
    // The centred text shown instead of the hits, or empty while the hits or the busy
    // indicator show.
    QString emptyText() const;
    bool isBusyIndicatorShown() const;

    // Copies the field's text to the query and searches; on Android and iOS the field then gives
    // up the focus (the on-screen keyboard closes).
    void runSearchFromField();
    // On mobile the keyboard goes once the search has run.
    QFuture<void> dropFocusAfter(QFuture<void> search);
    // The clear button: empties the field, the query and the hits.
    void clearField();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildScope();
    void refreshButton();
    void refreshResults();
    void focusWhenRequested();
    bool isMobile() const;

    NoteSearchController &m_controller;
    HomeController &m_home;
    bool m_drawer = false;
    std::chrono::milliseconds m_focusDelay = defaultFocusDelay;
    QPushButton *m_button = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_scopeLabel = nullptr;
    QComboBox *m_scope = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_busyBox = nullptr;
    QProgressBar *m_progress = nullptr;
    QListView *m_list = nullptr;
    SearchHitModel *m_model = nullptr;
    QTimer *m_appendTimer = nullptr;
    static constexpr int kAppendIntervalMs = 50;
    QLabel *m_empty = nullptr;
};

// A builder for the search part of the home page: the panel over the registry's
// NoteSearchController (registered on first use when the initial binding did not).
std::function<QWidget *(HomeController &, QWidget *parent)> searchPanelPart(ServiceRegistry &registry);
