#pragma once

#include "core/Observable.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

class ConfigService;
class ServiceRegistry;

// Thrown by LayoutSettingsService::instance() before any service was loaded.
class LayoutSettingsNotInitialized : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Layout choices of the layout section as observable values. Setters do nothing before load;
// accepted changes set the observable first and then write cfg.json (StorageException on failure).
class LayoutSettingsService
{
public:
    static constexpr double minPanelWidth = 180;
    static constexpr double maxPanelWidth = 600;
    static constexpr double minPreviewRatio = 0.2;
    static constexpr double maxPreviewRatio = 0.8;

    explicit LayoutSettingsService(ConfigService &config);
    ~LayoutSettingsService();
    LayoutSettingsService(const LayoutSettingsService &) = delete;
    LayoutSettingsService &operator=(const LayoutSettingsService &) = delete;

    // Reads the layout section, becomes the single instance and registers itself in registry
    // (unless it holds one already, which is then kept). A loaded service only gives itself.
    static LayoutSettingsService &load(std::unique_ptr<LayoutSettingsService> service, ServiceRegistry &registry);
    // The same, for a new service on the registry's ConfigService.
    static LayoutSettingsService &load(ServiceRegistry &registry);

    // The instance registered by load (the registry owns it, so it is the single instance);
    // throws LayoutSettingsNotInitialized when none was loaded.
    static LayoutSettingsService &instance();

    bool isInitialized() const { return m_initialized; }
    bool hasLastNotebook() const { return m_hasLastNotebook; }
    std::optional<QString> lastNotebookId() const { return m_lastNotebookId; }

    std::optional<QSizeF> windowSize() const;
    std::optional<QPointF> windowPosition() const;
    void saveWindowBounds(QSizeF size, QPointF position);

    void setShowEdit(bool show);
    void setShowPreview(bool show);
    void setShowOutline(bool show);
    void setShowTools(bool show);
    void setHomeLeftWidth(double width, bool persist = true);
    void setHomeRightWidth(double width, bool persist = true);
    void setEditLeftWidth(double width, bool persist = true);
    void setEditRightWidth(double width, bool persist = true);
    void setPreviewRatio(double ratio, bool persist = true);
    void setLastNotebookId(const std::optional<QString> &id);

    Observable<double> notebookRatio{0.55};
    Observable<double> homeLeftWidth{280};
    Observable<double> homeRightWidth{320};
    Observable<double> editLeftWidth{260};
    Observable<double> editRightWidth{240};
    Observable<bool> editShowOutline{true};
    Observable<bool> editShowPreview{true};
    Observable<bool> editShowEdit{true};
    Observable<bool> editShowTools{true};
    Observable<double> editPreviewRatio{0.5};

private:
    void readFields();
    void setWidth(Observable<double> &field, const char *key, double width, bool persist);

    ConfigService &m_config;
    bool m_initialized = false;
    bool m_hasLastNotebook = false;
    std::optional<QString> m_lastNotebookId;
};
