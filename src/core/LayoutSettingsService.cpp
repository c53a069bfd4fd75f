/*
 * Keeps the pane layout as observables backed by the config's layout section, and gives the
 * program one shared instance. Values enter through readFields(), run once by load() before the
 * service is registered, and change through setters that enforce the same limits. The registry
 * owns the service, while two file-level pointers record which service and registry load() used
 * last, so that instance() can find it. The window bounds are the exception: they have no
 * observable and go straight to and from the config.
 */
#include "core/LayoutSettingsService.h"

#include "core/ConfigService.h"
#include "core/ServiceRegistry.h"

#include <algorithm>
#include <cmath>

namespace {

// Both are set together by load() and cleared together by the destructor of the service they refer
// to. Neither owns anything, and they carry no lock.
LayoutSettingsService *g_instance = nullptr;
ServiceRegistry *g_registry = nullptr;

QString layoutKey(const char *key)
{
    return QString::fromLatin1(key);
}

// A number of the file within lo..hi; the default when it is not a finite number.
double readClamped(const ConfigService &config, const char *key, double fallback, double lo, double hi)
{
    const double value = config.getLayoutDouble(layoutKey(key), fallback);
    // The finite test comes first since std::clamp would hand NaN back. A stored panel width of
    // 900 reads as 600, while an infinite one reads as the default rather than a limit.
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

} // namespace

LayoutSettingsService::LayoutSettingsService(ConfigService &config) : m_config(config) {}

LayoutSettingsService::~LayoutSettingsService()
{
    // Only the recorded service clears the pointers. A service that load() dropped because the
    // registry already held one is destroyed without disturbing the one in use.
    if (g_instance == this) {
        g_instance = nullptr;
        g_registry = nullptr;
    }
}

void LayoutSettingsService::readFields()
{
    // Every value is read within the limits the setters keep, so no file can hide or crush a pane.
    notebookRatio.set(readClamped(m_config, "notebook_ratio", 0.55, 0, 1));
    homeLeftWidth.set(readClamped(m_config, "home_left_width", 280, minPanelWidth, maxPanelWidth));
    homeRightWidth.set(readClamped(m_config, "home_right_width", 320, minPanelWidth, maxPanelWidth));
    editLeftWidth.set(readClamped(m_config, "edit_left_width", 260, minPanelWidth, maxPanelWidth));
    editRightWidth.set(readClamped(m_config, "edit_right_width", 240, minPanelWidth, maxPanelWidth));
    editShowOutline.set(m_config.getLayoutBool(layoutKey("edit_show_outline")));
    editShowPreview.set(m_config.getLayoutBool(layoutKey("edit_show_preview")));
    editShowEdit.set(m_config.getLayoutBool(layoutKey("edit_show_edit")));
    editShowTools.set(m_config.getLayoutBool(layoutKey("edit_show_tools")));

    editPreviewRatio.set(readClamped(m_config, "edit_preview_ratio", 0.5, minPreviewRatio, maxPreviewRatio));

    // At least one of the two panes must show. A file that turns both off gets the editor back, in
    // memory only. setShowEdit and setShowPreview rely on this start state to keep the rule.
    if (!editShowEdit.get() && !editShowPreview.get())
        editShowEdit.set(true);

    // The flag is separate because an empty id has two meanings: with the flag set it stands for
    // all notes, without it no choice was stored.
    if (m_config.hasLastNotebookId()) {
        m_hasLastNotebook = true;
        m_lastNotebookId = m_config.lastNotebookId();
    }
}

LayoutSettingsService &LayoutSettingsService::load(std::unique_ptr<LayoutSettingsService> service,
                                                   ServiceRegistry &registry)
{
    // The fields are filled before the service is registered, so nobody can get it from the
    // registry with default values. One already initialised is not read again, which keeps its
    // current values.
    if (!service->m_initialized) {
        service->readFields();
        service->m_initialized = true;
    }
    // Continue with the reference put() returns, not with the argument: the pointer has been moved
    // from, and the registry may have kept an earlier service instead.
    LayoutSettingsService &registered = registry.put(std::move(service));
    g_instance = &registered;
    g_registry = &registry;
    return registered;
}

LayoutSettingsService &LayoutSettingsService::load(ServiceRegistry &registry)
{
    // Checked before building, so a repeated call neither reads the config again nor replaces the
    // service that others hold references to.
    if (LayoutSettingsService *existing = registry.tryFind<LayoutSettingsService>())
        return *existing;
    return load(std::make_unique<LayoutSettingsService>(registry.find<ConfigService>()), registry);
}

LayoutSettingsService &LayoutSettingsService::instance()
{
    // Looks the service up in the registry on each call instead of returning g_instance, so it
    // throws as well when the registry no longer holds one.
    if (g_registry) {
        if (LayoutSettingsService *registered = g_registry->tryFind<LayoutSettingsService>())
            return *registered;
    }
    throw LayoutSettingsNotInitialized(
        "LayoutSettingsService is not initialized. Ensure initAppServices() runs before opening HomePage.");
}

std::optional<QSizeF> LayoutSettingsService::windowSize() const
{
    if (!m_initialized)
        return std::nullopt;
    const auto width = m_config.getLayoutDoubleOrNull(layoutKey("window_width"));
    const auto height = m_config.getLayoutDoubleOrNull(layoutKey("window_height"));
    // Half a size is of no use, so a missing width or height gives none for both. The numbers are
    // passed on unclamped, unlike the pane widths.
    if (!width || !height)
        return std::nullopt;
    return QSizeF(*width, *height);
}

std::optional<QPointF> LayoutSettingsService::windowPosition() const
{
    if (!m_initialized)
        return std::nullopt;
    const auto x = m_config.getLayoutDoubleOrNull(layoutKey("window_x"));
    const auto y = m_config.getLayoutDoubleOrNull(layoutKey("window_y"));
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

void LayoutSettingsService::saveWindowBounds(QSizeF size, QPointF position)
{
    if (!m_initialized)
        return;
    // Each call saves the whole file, so this makes four writes. If one throws, the values before
    // it are already stored and those after it are not even set.
    m_config.setLayoutDouble(layoutKey("window_width"), size.width());
    m_config.setLayoutDouble(layoutKey("window_height"), size.height());
    m_config.setLayoutDouble(layoutKey("window_x"), position.x());
    m_config.setLayoutDouble(layoutKey("window_y"), position.y());
}

void LayoutSettingsService::setShowEdit(bool show)
{
    // Hiding the editor is refused while the preview is hidden, and silently: neither observable
    // nor file changes. To swap panes, show the new one before hiding the old one. setShowPreview
    // mirrors this.
    if (!m_initialized || (!show && !editShowPreview.get()))
        return;
    editShowEdit.set(show);
    m_config.setLayoutValue(layoutKey("edit_show_edit"), show);
}

void LayoutSettingsService::setShowPreview(bool show)
{
    if (!m_initialized || (!show && !editShowEdit.get()))
        return;
    editShowPreview.set(show);
    m_config.setLayoutValue(layoutKey("edit_show_preview"), show);
}

void LayoutSettingsService::setShowOutline(bool show)
{
    if (!m_initialized)
        return;
    editShowOutline.set(show);
    m_config.setLayoutValue(layoutKey("edit_show_outline"), show);
}

void LayoutSettingsService::setShowTools(bool show)
{
    if (!m_initialized)
        return;
    editShowTools.set(show);
    m_config.setLayoutValue(layoutKey("edit_show_tools"), show);
}

// Shared by the four panel setters; key must be the one readFields() uses for the same field, or
// the width is lost at the next start. A width of 150 becomes 180 and 700 becomes 600, while a
// non-finite one is ignored and the current width stays. With persist false only the observable
// moves, and the file keeps its old width until a persisting call.
void LayoutSettingsService::setWidth(Observable<double> &field, const char *key, double width, bool persist)
{
    if (!m_initialized || !std::isfinite(width))
        return;
    const double clamped = std::clamp(width, minPanelWidth, maxPanelWidth);
    field.set(clamped);
    if (persist)
        m_config.setLayoutDouble(layoutKey(key), clamped);
}

void LayoutSettingsService::setHomeLeftWidth(double width, bool persist)
{
    setWidth(homeLeftWidth, "home_left_width", width, persist);
}

void LayoutSettingsService::setHomeRightWidth(double width, bool persist)
{
    setWidth(homeRightWidth, "home_right_width", width, persist);
}

void LayoutSettingsService::setEditLeftWidth(double width, bool persist)
{
    setWidth(editLeftWidth, "edit_left_width", width, persist);
}

void LayoutSettingsService::setEditRightWidth(double width, bool persist)
{
    setWidth(editRightWidth, "edit_right_width", width, persist);
}

void LayoutSettingsService::setPreviewRatio(double ratio, bool persist)
{
    if (!m_initialized || !std::isfinite(ratio))
        return;
    // A ratio of 0.95 becomes 0.8, so neither side of the split can shrink to nothing.
    const double clamped = std::clamp(ratio, minPreviewRatio, maxPreviewRatio);
    editPreviewRatio.set(clamped);
    if (persist)
        m_config.setLayoutDouble(layoutKey("edit_preview_ratio"), clamped);
}

void LayoutSettingsService::setLastNotebookId(const std::optional<QString> &id)
{
    if (!m_initialized)
        return;
    // Set even for an empty id, since choosing all notes is a choice too.
    m_hasLastNotebook = true;
    m_lastNotebookId = id;
    m_config.setLastNotebookId(id);
}
