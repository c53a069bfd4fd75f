#pragma once

#include "editor/EditorCommandToast.h"
#include "editor/EditorValue.h"

#include <QString>

#include <functional>
#include <optional>

class EditorController;

// A line that only one side of a merged conflict text has: "#++" local, "#--" server.
struct ConflictMarker
{
    int offset = 0;
    QString marker;
    bool isAddition = false;

    friend bool operator==(const ConflictMarker &, const ConflictMarker &) = default;
};

inline const QString kLocalLineMarker = QStringLiteral("#++");
inline const QString kServerLineMarker = QStringLiteral("#--");

// The marker of the line starting at lineStart, when it begins with one.
std::optional<ConflictMarker> conflictMarkerAt(const QString &text, int lineStart);
// The first marked line whose start is at or after offset (from line 0 for offsets of 0 or less).
std::optional<ConflictMarker> nextConflictMarkerFrom(const QString &text, int offset);
// Resolves the marked line: keep drops the marker and puts the caret at the line start; otherwise
// the whole line goes with its line end (the last line with the line end before it) and the caret
// stays where the removed part began.
EditorValue resolveConflictLine(const EditorValue &value, const ConflictMarker &marker, bool keep);

// Walks the marked lines of a conflict text in the editor and resolves them one at a time; each
// resolution is one undo step. Merge mode is the controller's mergeMode value; it stays on until
// close().
class ConflictMergeMode
{
public:
    // The controller must outlive this object. scrollRangeIntoView shows a selected marker.
    ConflictMergeMode(EditorController &controller, EditorCommandToast toast,
                      std::function<void(int offset, int length)> scrollRangeIntoView = {});

    // "合并": shows the editor, turns merge mode on and selects the first marker.
    void start();
    // "接受" (true) keeps local lines and drops server lines; "拒绝" (false) the opposite.
    void resolve(bool accept);
    // "跳过": selects the next marker, wrapping to the first.
    void skip();
    // "回退": undoes the last step and selects the marker at the caret, else the first one.
    void revertStep();
    // "关闭": merge mode off; the text stays.
    void close();

    std::optional<ConflictMarker> markerAt(int lineStart) const;
    std::optional<ConflictMarker> nextMarkerFrom(int offset) const;
    // The marker of the line holding the selection's start.
    std::optional<ConflictMarker> markerAtCaret() const;
    // Selects the marker's three characters and scrolls them into view.
    void selectMarker(const ConflictMarker &marker);

private:
    bool isActive() const;
    void toastDone();

    EditorController &m_controller;
    EditorCommandToast m_toast;
    std::function<void(int, int)> m_scrollRangeIntoView;
};
