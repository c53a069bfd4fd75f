#pragma once

#include "editor/EditorCommandToast.h"
#include "editor/EditorController.h"
#include "editor/EditorValue.h"
#include "editor/Scheduler.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A keyword found in the text: start and length in UTF-16 units.
struct KeywordHit
{
    int start = 0;
    int length = 0;

    friend bool operator==(const KeywordHit &, const KeywordHit &) = default;
};

// The earliest occurrence of any keyword starting at or after from (exact case); of equal starts
// the keyword listed first.
std::optional<KeywordHit> nextKeywordHit(const QString &text, const QStringList &keywords, int from);
// The latest occurrence of any keyword starting at or before last (exact case); of equal starts
// the keyword listed first. None when last is negative.
std::optional<KeywordHit> previousKeywordHit(const QString &text, const QStringList &keywords, int last);
// The index among the preview's hits (findKeywordMatches) of the editor hit at offset: the hit
// starting there, else the last one starting before it, else 0.
int previewHitIndexFor(const QString &text, const QStringList &keywords, int offset);
// Every occurrence of find replaced literally, left to right without overlaps; the caret follows
// the text it was in. None when find is empty or absent.
std::optional<EditorValue> replaceAllEdit(const EditorValue &value, const QString &find, const QString &replacement);

// What the search needs of the page's editor and preview; unset hooks do nothing.
struct InNoteSearchView
{
    std::function<void(int offset, int length)> scrollRangeIntoView;
    std::function<void(int line, double alignment)> requestPreviewScroll;
    std::function<void(double pixels)> scrollPreviewBy;
    // For each hit the last preview render counted, the index of the block that shows it.
    std::function<QList<int>()> hitBlocks;
    // The first source line of a preview block; -1 when there is no such block.
    std::function<int(int block)> blockFirstLine;
    // The current hit's top relative to the preview viewport; none while it is not laid out.
    std::function<std::optional<double>()> currentHitTop;
    std::function<double()> previewViewportHeight;
};

// The in-note search of the bottom bar (several keywords, any of them) and the find and replace
// dialog (one literal text) on the editor controller. The search state lives here; the
// controller's searchOn, previewHit and searchRevision values are kept in step for the page and
// the preview. Replacing is one undo step.
class InNoteSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    static constexpr int kWrapToastMs = 1000;
    static constexpr int kHitLayoutRetries = 3;

    // The controller and the scheduler must outlive this object. The state is taken over from the
    // controller now and whenever it opens a note (a note opened from the home search).
    InNoteSearch(EditorController &controller, Scheduler &scheduler, EditorCommandToast toast,
                 InNoteSearchView view = {}, QObject *parent = nullptr);
    ~InNoteSearch() override;

    // Bottom-bar search.
    void startSearch(const QString &text);
    void searchNext(bool first = false);
    void searchPrevious(bool first = false);
    void endSearch();
    void highlightPreviewHits(std::optional<int> line);
    void scrollToPreviewHit();

    // Find and replace.
    void findNext(const QString &find);
    void findPrevious(const QString &find);
    void replaceCurrent(const QString &find, const QString &replacement);
    void replaceAll(const QString &find, const QString &replacement);

    // The position sync selected a hit (opening from the home search).
    void setEditorHit(int offset) { m_editorHit = offset; }

    std::optional<QString> query() const { return m_query; }
    DiarySearchSource source() const { return m_source; }
    int editorHit() const { return m_editorHit; }
    QStringList keywords() const;

private:
    void adoptControllerState();
    void selectHit(const KeywordHit &hit);
    void syncPreviewHit();
    void previewStep(bool forward);
    void scrollToHitTop(int attempt);
    void afterFrame(std::function<void()> step);
    void toast(const QString &title, const QString &message, int durationMs = kDefaultToastMs) const;
    int clampedToText(int offset) const;

    EditorController &m_controller;
    Scheduler &m_scheduler;
    EditorCommandToast m_toast;
    InNoteSearchView m_view;
    QSet<Scheduler::Handle> m_pending;

    std::optional<QString> m_query;
    DiarySearchSource m_source = DiarySearchSource::none;
    int m_editorHit = -1;
};
