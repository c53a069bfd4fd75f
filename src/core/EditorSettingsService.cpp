/*
 * Mirrors two switches of the config's editor section as observables. The factory builds the
 * service and loads it at once; load() reads the config a single time, so a second call leaves
 * values changed by the setters alone. Each setter updates its observable first and then the
 * config, so a throwing write leaves the new value showing.
 */
#include "core/EditorSettingsService.h"

#include "core/ConfigService.h"

EditorSettingsService::EditorSettingsService(ConfigService &config) : m_config(config) {}

void EditorSettingsService::load()
{
    if (m_loaded)
        return;
    // A value that is not a truth value reads as the default (on), as a missing one would after the merge.
    typewriterCaretMode.set(m_config.getBool({QStringLiteral("editor"), QStringLiteral("typewriter_caret_mode")}).value_or(true));
    keepImeOnDrawer.set(m_config.getBool({QStringLiteral("editor"), QStringLiteral("keep_ime_on_drawer")}).value_or(true));
    m_loaded = true;
}

void EditorSettingsService::setTypewriterCaretMode(bool on)
{
    if (!m_loaded)
        return;
    typewriterCaretMode.set(on);
    m_config.setEditorValue(QStringLiteral("typewriter_caret_mode"), on);
}

void EditorSettingsService::setKeepImeOnDrawer(bool on)
{
    if (!m_loaded)
        return;
    keepImeOnDrawer.set(on);
    m_config.setEditorValue(QStringLiteral("keep_ime_on_drawer"), on);
}

std::unique_ptr<EditorSettingsService> createEditorSettingsService(ConfigService &config)
{
    auto service = std::make_unique<EditorSettingsService>(config);
    service->load();
    return service;
}
