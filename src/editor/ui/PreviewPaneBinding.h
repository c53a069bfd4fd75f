#pragma once

#include "editor/preview/PreviewModelBuilder.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class EditorController;
class FontSettingsService;
class PositionSync;
class PreviewPane;

// Keeps a preview pane showing the controller's text: it renders on every new preview or
// search revision and on a change of font, size, theme or a 64-pixel step of the window width,
// through a render cache that lives as long as the binding. Chunks too slow to parse on the UI
// thread are built on a worker and show as pending blocks until they arrive. Hidden panes render
// when shown.
// The first render waits for the pane's first frame, so that opening a note shows its text
// without waiting for the preview. Taps on blocks go to the position sync, which also hears of
// every render.
class PreviewPaneBinding : public QObject
{
    Q_OBJECT
public:
    PreviewPaneBinding(PreviewPane &pane, EditorController &controller, FontSettingsService *fonts,
                       PositionSync *sync, QObject *parent = nullptr);
    ~PreviewPaneBinding() override;

    // The search keywords to highlight; none without a provider.
    void setKeywordsProvider(std::function<QStringList()> provider);

    // Renders once the current event is handled (many changes at once render once).
    void refreshPreview();
    // The render step now.
    void render();

    const PreviewRenderResult &result() const { return m_result; }
    PreviewRenderCache &cache() { return m_builder.cache(); }
    PreviewModelBuilder &builder() { return m_builder; }
    const QString &configKey() const { return m_key; }
    int renderCount() const { return m_renders; }

Q_SIGNALS:
    void rendered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int widthBucket() const;

    static constexpr int kFirstFrameWaitMs = 50;

    QPointer<PreviewPane> m_pane;
    const QObject *m_paneObject = nullptr;  // compared only: the pane may be half destroyed
    QPointer<QWidget> m_viewport;
    const QObject *m_viewportObject = nullptr;
    bool m_painted = false;  // the pane's viewport has painted once
    bool m_waitingForPaint = false;
    QPointer<EditorController> m_controller;
    FontSettingsService *m_fonts = nullptr;
    PositionSync *m_sync = nullptr;
    std::function<QStringList()> m_keywords;
    PreviewModelBuilder m_builder;
    PreviewRenderResult m_result;
    QString m_key;
    int m_bucket = -1;
    bool m_pending = false;
    bool m_stale = true;
    int m_renders = 0;
};
