#pragma once

#include "editor/EditorValue.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <optional>

class EditorTextLayout;
class QObject;
class QTextEdit;

// Tells the input method where the field is (size and transform) and where the caret or the
// composing text is, so that its candidate window sits at the caret; on Windows only, while the
// field has the focus. The geometry is checked after each painted frame and sent when it
// changed; a caret move sends everything again two frames later. An unchanged, idle field
// sends nothing and keeps no timer running.
class EditorImeGeometry
{
public:
    static constexpr int frameMs = 16;

    struct Geometry
    {
        QSizeF size;
        QTransform transform;
        QRectF rect;
        bool operator==(const Geometry &) const = default;
    };

    struct Hooks
    {
        // Windows, shown and focused.
        std::function<bool()> active;
        std::function<std::optional<Geometry>()> measure;
        std::function<bool()> composing;
        // Hands the size and transform (when sendSize) and the rectangle (when sendRect) over.
        std::function<void(const Geometry &geometry, bool sendSize, bool sendRect)> send;
    };

    // The geometry of field, whose laid-out text is layout: the bounding box of the composing
    // text while composing (when the input method gives one), else the caret rectangle at the
    // selection's extent (held within textLength); none before layout or without a valid
    // selection.
    static std::optional<Geometry> measure(const QTextEdit &field, const EditorTextLayout &layout,
                                           const TextSelection &selection, int textLength, bool composing);
    // Hands the size and transform (when sendSize) and the rectangle (when sendRect) to the
    // application's input method.
    static void sendToInputMethod(const Geometry &geometry, bool sendSize, bool sendRect);

    EditorImeGeometry(QObject *context, Hooks hooks);
    ~EditorImeGeometry();
    EditorImeGeometry(const EditorImeGeometry &) = delete;
    EditorImeGeometry &operator=(const EditorImeGeometry &) = delete;

    // Sends what differs from what was sent last (everything when forceAll, the rectangle when
    // forceRect).
    void sync(bool forceAll, bool forceRect);
    // Starts following frames (on focus, scrolling, start-up) when active.
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // A frame of the field was painted.
    void framePainted();
    // The caret moved: everything is sent again two frames later.
    void refreshAfterCaretMove();

private:
    struct Cache
    {
        std::optional<QSizeF> size;
        std::optional<QTransform> transform;
        std::optional<QRectF> rect;
    };

    bool differsFromCache(const Geometry &g) const;

    QPointer<QObject> m_context;
    Hooks m_hooks;
    Cache m_cache;
    bool m_running = false;
    bool m_syncQueued = false;
    quint64 m_refreshGeneration = 0;
};
