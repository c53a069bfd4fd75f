/*
 * Shows two stored editor settings as check boxes kept in step in both directions. A user's flip
 * goes through the setter under guardUi, and a change of the stored value comes back through the
 * observable's signal. The service is held by pointer and reference, so it must outlive the
 * dialog.
 */
#include "editor/ui/EditorSettingsDialog.h"

#include "core/EditorSettingsService.h"
#include "core/ui/ErrorGuard.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {

// A toggle row whose box shows the stored value and writes a flip through the setter.
QCheckBox *toggleRow(QWidget *parent, const QString &label, Observable<bool> &value, std::function<void(bool)> set)
{
    auto *box = new QCheckBox(label, parent);
    box->setChecked(value.get());
    QObject::connect(box, &QCheckBox::toggled, parent, [parent, set = std::move(set)](bool on) {
        guardUi(parent, [&] { set(on); });
    });
    QObject::connect(&value, &ObservableSignal::changed, box, [box, &value] {
        if (box->isChecked() != value.get()) {
            // Without the blocker this update would emit toggled and write the value it has just
            // read back through the setter.
            const QSignalBlocker quiet(box);
            box->setChecked(value.get());
        }
    });
    return box;
}

} // namespace

EditorSettingsDialog::EditorSettingsDialog(EditorSettingsService &settings, QWidget *parent)
    : EditorDialog(QStringLiteral("编辑器设置"), true, parent)
{
    setObjectName(QStringLiteral("editorSettingsDialog"));
    EditorSettingsService *s = &settings;
    m_typewriter = toggleRow(this, QStringLiteral("光标固定"), settings.typewriterCaretMode,
                             [s](bool on) { s->setTypewriterCaretMode(on); });
    m_keepIme = toggleRow(this, QStringLiteral("打开抽屉时保持输入法"), settings.keepImeOnDrawer,
                          [s](bool on) { s->setKeepImeOnDrawer(on); });
    body()->addWidget(m_typewriter);
    body()->addWidget(m_keepIme);
    addButton(QStringLiteral("确定"), ButtonLook::Filled, [this] { closeDialog(); });
}

EditorSettingsDialog *showEditorSettingsDialog(QWidget *over, EditorSettingsService &settings)
{
    auto *dialog = new EditorSettingsDialog(settings);
    // Callers must expect nullptr: it is returned when the dialog could not be shown over the
    // given widget.
    return EditorDialog::show(over, dialog) ? dialog : nullptr;
}
