/*
 * Searches the open note for keywords and drives find and replace, using free functions for the
 * text matching and InNoteSearch for state and scrolling. While the editor is visible, a step
 * searches the text from m_editorHit, selects the match and brings the preview along; with the
 * preview alone, it moves an index over the hits the preview has counted. Work that depends on a
 * fresh preview layout is put off by a frame through afterFrame. Controller observables are
 * updated with each change so that the page and the preview follow.
 */
#include "editor/InNoteSearch.h"

#include "text/keywords/KeywordSplit.h"
#include "editor/preview/SearchHighlighter.h"

#include <algorithm>

std::optional<KeywordHit> nextKeywordHit(const QString &text, const QStringList &keywords, int from)
{
    from = std::max(from, 0);
    if (from > text.size())
        return std::nullopt;
    std::optional<KeywordHit> best;
    for (const QString &keyword : keywords) {
        if (keyword.isEmpty())
            continue;
        const qsizetype at = text.indexOf(keyword, from);
        // The strict comparison keeps the earlier listed keyword on equal starts. In "abcab" from
        // 1, "b" at 1 beats "ab" at 3.
        if (at >= 0 && (!best || at < best->start))
            best = KeywordHit{int(at), int(keyword.size())};
    }
    return best;
}

std::optional<KeywordHit> previousKeywordHit(const QString &text, const QStringList &keywords, int last)
{
    if (last < 0)
        return std::nullopt;
    std::optional<KeywordHit> best;
    for (const QString &keyword : keywords) {
        if (keyword.isEmpty())
            continue;
        // A match must fit before the end of the text: with 5 characters and a 3-character
        // keyword, the latest start is 2. A negative result has to be skipped, since lastIndexOf
        // would count it from the end of the text.
        const int latestStart = std::min(last, int(text.size() - keyword.size()));
        if (latestStart < 0)
            continue;
        const qsizetype at = text.lastIndexOf(keyword, latestStart);
        if (at >= 0 && (!best || at > best->start))
            best = KeywordHit{int(at), int(keyword.size())};
    }
    return best;
}

int previewHitIndexFor(const QString &text, const QStringList &keywords, int offset)
{
    const QList<KeywordMatch> hits = findKeywordMatches(text, keywords);
    int before = -1;
    for (int i = 0; i < hits.size(); ++i) {
        if (hits[i].start == offset)
            return i;
        // The early break relies on the matches being ordered by start. With starts 2, 9 and 15,
        // offset 12 gives index 1 and offset 1 gives 0.
        if (hits[i].start < offset)
            before = i;
        else
            break;
    }
    return before >= 0 ? before : 0;
}

// Copies the text piece by piece into a new string, so a replacement that itself contains find is
// not replaced again. Replacing "X" by "YY" in "aXbXc" with the caret at 3 gives "aYYbYYc" with
// the caret at 4, still right after "b".
std::optional<EditorValue> replaceAllEdit(const EditorValue &value, const QString &find, const QString &replacement)
{
    const QString &text = value.text;
    if (find.isEmpty() || !text.contains(find))
        return std::nullopt;
    const int len = int(text.size());
    // The caret follows the selection's base; without a valid selection it counts as standing at
    // the end.
    const int caret = value.selection.isValid() ? std::clamp(value.selection.base, 0, len) : len;
    QString out;
    out.reserve(text.size());
    int newCaret = -1;
    int pos = 0;
    for (;;) {
        const qsizetype at = text.indexOf(find, pos);
        const int stop = at < 0 ? len : int(at);
        // The caret lies in the unchanged stretch before this match, so it keeps its distance from
        // the start of that stretch. On the last pass stop equals len, which catches a caret not
        // placed earlier.
        if (newCaret < 0 && caret <= stop)
            newCaret = int(out.size()) + (caret - pos);
        out.append(QStringView(text).mid(pos, stop - pos));
        if (at < 0)
            break;
        out.append(replacement);
        pos = stop + int(find.size());
        // A caret inside a replaced occurrence lands after its replacement.
        if (newCaret < 0 && caret < pos)
            newCaret = int(out.size());
    }
    EditorValue edited;
    edited.text = out;
    edited.selection = TextSelection::collapsed(std::clamp(newCaret, 0, int(out.size())));
    edited.composing = TextRange::empty();
    return edited;
}

InNoteSearch::InNoteSearch(EditorController &controller, Scheduler &scheduler, EditorCommandToast toast,
                           InNoteSearchView view, QObject *parent)
    : QObject(parent), m_controller(controller), m_scheduler(scheduler), m_toast(std::move(toast)),
      m_view(std::move(view))
{
    adoptControllerState();
    connect(&m_controller, &EditorController::noteOpened, this, &InNoteSearch::adoptControllerState);
}

InNoteSearch::~InNoteSearch()
{
    // Pending callbacks capture this, so they must not run after destruction.
    for (const Scheduler::Handle handle : std::as_const(m_pending))
        m_scheduler.cancel(handle);
}

// Overwrites the local search state, so a search in the previous note does not carry over to the
// newly opened one.
void InNoteSearch::adoptControllerState()
{
    m_query = m_controller.query();
    m_source = m_controller.searchSource();
    m_editorHit = m_controller.editorHit();
}

QStringList InNoteSearch::keywords() const
{
    return m_query ? splitKeywords(*m_query) : QStringList();
}

void InNoteSearch::toast(const QString &title, const QString &message, int durationMs) const
{
    if (m_toast && !m_controller.isClosed())
        m_toast(title, message, durationMs);
}

int InNoteSearch::clampedToText(int offset) const
{
    return std::clamp(offset, 0, int(m_controller.text().size()));
}

// Runs the step one frame later, unless the controller has closed meanwhile. Each handle stays in
// m_pending until its callback runs, so the destructor can cancel it.
void InNoteSearch::afterFrame(std::function<void()> step)
{
    // The handle is known only once schedule returns, but the callback needs it to remove itself;
    // the shared pointer bridges that gap.
    auto handle = std::make_shared<Scheduler::Handle>(0);
    *handle = m_scheduler.schedule(kFrameMs, [this, handle, step = std::move(step)]() {
        m_pending.remove(*handle);
        if (!m_controller.isClosed())
            step();
    });
    m_pending.insert(*handle);
}

void InNoteSearch::selectHit(const KeywordHit &hit)
{
    m_editorHit = hit.start;
    // Works on a copy of the value, so the text and composing range are passed back unchanged and
    // only the selection moves.
    EditorValue value = m_controller.value();
    value.selection = TextSelection{hit.start, hit.start + hit.length};
    m_controller.setValue(value);
    if (m_view.scrollRangeIntoView)
        m_view.scrollRangeIntoView(hit.start, hit.length);
}

// Bottom-bar search ---------------------------------------------------------------------------

void InNoteSearch::startSearch(const QString &text)
{
    // Blank input leaves a running search as it is.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_controller.isClosed())
        return;
    m_query = trimmed;
    m_source = DiarySearchSource::inEditor;
    m_controller.searchOn.set(true);
    // With -1 the first searchNext begins at offset 0.
    m_editorHit = -1;
    m_controller.searchRevision.set(m_controller.searchRevision.get() + 1);
    if (m_controller.isEditorVisible())
        searchNext(true);
    else if (m_controller.isPreviewVisible())
        highlightPreviewHits(std::nullopt);
}

void InNoteSearch::searchNext(bool first)
{
    const QStringList words = keywords();
    if (words.isEmpty() || m_controller.isClosed())
        return;
    if (!m_controller.isEditorVisible() && m_controller.isPreviewVisible()) {
        previewStep(true);
        return;
    }
    const QString &text = m_controller.text();
    // Starting one past the last hit's start, not its end, also finds overlapping matches: "aa" in
    // "aaa" is hit at 0 and then at 1. Clamping covers a text that has become shorter since.
    const int from = clampedToText(m_editorHit + 1);
    bool wrapped = false;
    std::optional<KeywordHit> hit = nextKeywordHit(text, words, from);
    if (!hit) {
        // Only a search that began past 0 can wrap. With a single match at 4, the next step
        // searches from 5, finds nothing and returns to 4 with the wrap message.
        wrapped = from > 0;
        hit = nextKeywordHit(text, words, 0);
    }
    if (!hit) {
        toast(QStringLiteral("未找到"), first ? QStringLiteral("没有找到匹配的关键字") : QStringLiteral("没有更多匹配"));
        return;
    }
    if (wrapped)
        toast(QStringLiteral("搜索"), QStringLiteral("已到最后一个匹配，从头继续"), kWrapToastMs);
    selectHit(*hit);
    syncPreviewHit();
}

void InNoteSearch::searchPrevious(bool first)
{
    const QStringList words = keywords();
    if (words.isEmpty() || m_controller.isClosed())
        return;
    if (!m_controller.isEditorVisible() && m_controller.isPreviewVisible()) {
        previewStep(false);
        return;
    }
    const QString &text = m_controller.text();
    const int len = int(text.size());
    // Without a current hit the search starts at the end of the text, and finding a match there
    // does not count as wrapping.
    const int from = m_editorHit < 0 ? len : clampedToText(m_editorHit);
    bool wrapped = false;
    // Searching up to from - 1 excludes the current hit. A hit at 0 has nothing before it, so the
    // search goes straight to the wrap.
    std::optional<KeywordHit> hit = from >= 1 ? previousKeywordHit(text, words, from - 1) : std::nullopt;
    if (!hit) {
        wrapped = from < len;
        hit = previousKeywordHit(text, words, len);
    }
    if (!hit) {
        toast(QStringLiteral("未找到"), first ? QStringLiteral("没有找到匹配的关键字") : QStringLiteral("没有更多匹配"));
        return;
    }
    if (wrapped)
        toast(QStringLiteral("搜索"), QStringLiteral("已到第一个匹配，从末尾继续"), kWrapToastMs);
    selectHit(*hit);
    syncPreviewHit();
}

// Carries an editor hit over to a visible preview: the highlighted index changes first, then the
// hit's source line is scrolled to the middle.
void InNoteSearch::syncPreviewHit()
{
    if (!m_controller.isPreviewVisible() || m_editorHit < 0)
        return;
    m_controller.previewHit.set(previewHitIndexFor(m_controller.text(), keywords(), m_editorHit));
    if (m_view.requestPreviewScroll)
        m_view.requestPreviewScroll(m_controller.lineOfOffset(m_editorHit), 0.5);
}

void InNoteSearch::previewStep(bool forward)
{
    const int count = m_controller.previewHitCount();
    if (count <= 0) {
        // No hits are counted yet, so this marks the first one and looks at the count again a
        // frame later.
        highlightPreviewHits(std::nullopt);
        return;
    }
    const int current = m_controller.previewHit.get();
    int next = 0;
    if (forward) {
        if (current >= 0) {
            next = current + 1;
            if (next >= count) {
                next = 0;
                toast(QStringLiteral("搜索"), QStringLiteral("已到最后一个匹配，从头继续"), kWrapToastMs);
            }
        }
    } else {
        // An index outside the counted hits goes to the last one without a wrap message. With 3
        // hits, stepping back from -1 or from 0 both give 2, but only the latter reports wrapping.
        if (current < 0 || current >= count) {
            next = count - 1;
        } else if (current == 0) {
            next = count - 1;
            toast(QStringLiteral("搜索"), QStringLiteral("已到第一个匹配，从末尾继续"), kWrapToastMs);
        } else {
            next = current - 1;
        }
    }
    m_controller.previewHit.set(next);
    scrollToPreviewHit();
}

void InNoteSearch::endSearch()
{
    m_query.reset();
    m_source = DiarySearchSource::none;
    m_editorHit = -1;
    m_controller.searchOn.set(false);
    m_controller.previewHit.set(-1);
    m_controller.setPreviewHitCount(0);
    // The revision changes after the state is cleared, so observers reacting to it see the search
    // as ended.
    m_controller.searchRevision.set(m_controller.searchRevision.get() + 1);
}

// Marks the first preview hit and checks the count after a frame. Without hits the mark is
// withdrawn; then a missing line means a message, while a given line is scrolled to if a heading
// starts there.
void InNoteSearch::highlightPreviewHits(std::optional<int> line)
{
    if (m_controller.isClosed())
        return;
    m_controller.previewHit.set(0);
    afterFrame([this, line]() {
        if (m_controller.previewHitCount() >= 1) {
            scrollToPreviewHit();
            return;
        }
        m_controller.previewHit.set(-1);
        if (!line) {
            toast(QStringLiteral("未找到"), QStringLiteral("没有找到匹配的关键字"));
            return;
        }
        const QList<OutlineHeading> &headings = m_controller.outline.get();
        const bool onHeading = std::any_of(headings.begin(), headings.end(),
                                           [&](const OutlineHeading &h) { return h.line == *line; });
        if (onHeading && m_view.requestPreviewScroll)
            m_view.requestPreviewScroll(*line, 0);
    });
}

// Scrolls in two stages: first roughly, to the block holding the hit, then a frame later by the
// hit's measured position. Missing hooks, an index out of range or an unknown block end it
// quietly.
void InNoteSearch::scrollToPreviewHit()
{
    const int hit = m_controller.previewHit.get();
    const QList<int> blocks = m_view.hitBlocks ? m_view.hitBlocks() : QList<int>();
    if (hit < 0 || hit >= blocks.size())
        return;
    const int firstLine = m_view.blockFirstLine ? m_view.blockFirstLine(blocks[hit]) : -1;
    if (firstLine < 0)
        return;
    if (m_view.requestPreviewScroll)
        m_view.requestPreviewScroll(firstLine, 0.5);
    afterFrame([this]() { scrollToHitTop(0); });
}

void InNoteSearch::scrollToHitTop(int attempt)
{
    const std::optional<double> top = m_view.currentHitTop ? m_view.currentHitTop() : std::nullopt;
    if (!top) {
        // The hit may not be laid out yet. Attempts 0 to 3 give four looks, a frame apart, before
        // giving up.
        if (attempt < kHitLayoutRetries)
            afterFrame([this, attempt]() { scrollToHitTop(attempt + 1); });
        return;
    }
    const double height = m_view.previewViewportHeight ? m_view.previewViewportHeight() : 0.0;
    // Moves the hit's top to the middle of the viewport: a top of 500 in a height of 600 scrolls
    // by 200.
    if (m_view.scrollPreviewBy)
        m_view.scrollPreviewBy(*top - height * 0.5);
}

// Find and replace ----------------------------------------------------------------------------

void InNoteSearch::findNext(const QString &find)
{
    if (find.isEmpty() || m_controller.isClosed())
        return;
    m_controller.showEditorPane();
    const QString &text = m_controller.text();
    const TextSelection selection = m_controller.selection();
    // Continuing from the selection's end steps over the match just selected. The last search hit
    // serves only when there is no valid selection.
    const int from = selection.isValid() ? clampedToText(selection.end()) : clampedToText(m_editorHit + 1);
    qsizetype at = text.indexOf(find, from);
    // Wraps to the start without a message, unlike searchNext.
    if (at < 0 && from > 0)
        at = text.indexOf(find, 0);
    if (at < 0)
        return;
    selectHit(KeywordHit{int(at), int(find.size())});
}

void InNoteSearch::findPrevious(const QString &find)
{
    if (find.isEmpty() || m_controller.isClosed())
        return;
    m_controller.showEditorPane();
    const QString &text = m_controller.text();
    const TextSelection selection = m_controller.selection();
    // With neither a selection nor a search hit this is -1, so the first search is skipped and the
    // last match in the text is taken.
    const int from = selection.isValid() ? clampedToText(selection.start()) : std::min(m_editorHit, int(text.size()));
    const QStringList words{find};
    std::optional<KeywordHit> hit = from >= 1 ? previousKeywordHit(text, words, from - 1) : std::nullopt;
    if (!hit)
        hit = previousKeywordHit(text, words, int(text.size()));
    if (hit)
        selectHit(*hit);
}

// Replaces only when the selected text equals find exactly; otherwise it just selects the next
// match, which a second call can then replace.
void InNoteSearch::replaceCurrent(const QString &find, const QString &replacement)
{
    if (find.isEmpty() || m_controller.isClosed())
        return;
    const EditorValue &value = m_controller.value();
    const TextSelection selection = value.selection;
    const int len = int(value.text.size());
    if (selection.isValid() && !selection.isCollapsed() && selection.end() <= len) {
        const int start = selection.start();
        const int end = selection.end();
        if (QStringView(value.text).mid(start, end - start) == find) {
            EditorValue edited;
            edited.text = value.text.left(start) + replacement + value.text.mid(end);
            // The caret goes behind the inserted text so that findNext continues after it:
            // replacing "a" with "aa" does not select the new "a" straight away.
            edited.selection = TextSelection::collapsed(start + int(replacement.size()));
            edited.composing = TextRange::empty();
            m_controller.showEditorPane();
            m_controller.applyCommand(edited);
        }
    }
    findNext(find);
}

void InNoteSearch::replaceAll(const QString &find, const QString &replacement)
{
    if (m_controller.isClosed())
        return;
    // The result is computed before the pane is switched, so nothing changes on screen when find
    // is empty or absent.
    const std::optional<EditorValue> edited = replaceAllEdit(m_controller.value(), find, replacement);
    if (!edited)
        return;
    m_controller.showEditorPane();
    m_controller.applyCommand(*edited);
    toast(QStringLiteral("替换完毕"), QStringLiteral("已全部替换"));
}
