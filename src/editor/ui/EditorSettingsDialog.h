#pragma once

#include "editor/ui/EditorDialog.h"

class EditorSettingsService;
class QCheckBox;

// "编辑器设置": the toggles "光标固定" (typewriter_caret_mode) and "打开抽屉时保持输入法"
// (keep_ime_on_drawer), written at once and following the stored values; "确定" closes.
class EditorSettingsDialog : public EditorDialog
{
    Q_OBJECT
public:
    explicit EditorSettingsDialog(EditorSettingsService &settings, QWidget *parent = nullptr);

private:
    QCheckBox *m_typewriter = nullptr;
    QCheckBox *m_keepIme = nullptr;
};

EditorSettingsDialog *showEditorSettingsDialog(QWidget *over, EditorSettingsService &settings);
