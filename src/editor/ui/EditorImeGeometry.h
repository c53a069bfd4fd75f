#pragma once

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <optional>

class QObject;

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
