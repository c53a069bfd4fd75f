#pragma once

#include "core/Observable.h"

#include <memory>

class ConfigService;

// The editor preferences of the editor section. Setters do nothing before load; after it they
// write cfg.json at once and throw StorageException when that fails.
class EditorSettingsService
{
public:
    explicit EditorSettingsService(ConfigService &config);

    void load();
    bool isLoaded() const { return m_loaded; }

    void setTypewriterCaretMode(bool on);
    void setKeepImeOnDrawer(bool on);

    Observable<bool> typewriterCaretMode{false};
    Observable<bool> keepImeOnDrawer{false};

private:
    ConfigService &m_config;
    bool m_loaded = false;
};

// Builds the service and loads it.
std::unique_ptr<EditorSettingsService> createEditorSettingsService(ConfigService &config);
