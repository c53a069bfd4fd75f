/*
 * Edits the sync settings, starts and stops sync runs and shows the tail of the sync log. Both
 * ways of starting a run save the fields first and give up when that fails. The buttons, spinner
 * and log label follow the service's running flag, not the clicks. Log changes are gathered by
 * m_pending and a single-shot timer before the text is replaced, and a hidden section puts that
 * work off until it is shown.
 */
#include "screens/ui/SyncSection.h"

#include "core/ui/ErrorGuard.h"
#include "screens/SettingsController.h"
#include "screens/ui/FlowLayout.h"
#include "screens/ui/FullSyncConfirmDialog.h"
#include "screens/ui/SettingsBusyIcon.h"
#include "screens/ui/SettingsLogField.h"
#include "screens/ui/SettingsWidgets.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using SettingsWidgets::button;

namespace {

// The 500 in this text is written by hand and has to match shownLineCount.
const QString kIdleLogLabel = QStringLiteral("同步日志（最多 500 行，含同步结果与上次同步时间，可编辑/复制）");

QLineEdit *labelledField(QVBoxLayout *column, QWidget *parent, const QString &label, const QString &hint,
                         const QIcon &icon, const char *name)
{
    QLabel *caption = SettingsWidgets::fieldLabel(label, parent);
    column->addWidget(caption);
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    field->addAction(icon, QLineEdit::LeadingPosition);
    caption->setBuddy(field);
    // The negative spacer takes 8 back from the column's spacing of 12, so 4 remain and the
    // caption sits close to its field.
    column->addSpacing(-8);
    column->addWidget(field);
    return field;
}

} // namespace

SyncSection::SyncSection(SettingsController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_sync(controller.sync())
{
    setObjectName(QStringLiteral("SyncSection"));
    QStyle *s = style();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_address = labelledField(column, this, QStringLiteral("服务器地址"), FullSyncConfirmDialog::sampleAddress(),
                              SettingsWidgets::serverGlyph(currentAppTheme().onSurface), "serverAddressField");
    m_address->setText(m_sync.serverUrl().get());
    m_password = labelledField(column, this, QStringLiteral("访问密码"), QStringLiteral("与服务器一致；留空表示不校验"),
                               SettingsWidgets::lockGlyph(currentAppTheme().onSurface), "passwordField");
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setText(m_sync.password().get());

    connect(m_address, &QLineEdit::returnPressed, this, [this] {
        guardUi(this, [&] {
            // Return in this field saves the address alone, while Return in the password field
            // goes through saveSettings and saves both.
            if (!m_controller.saveServerUrl(m_address->text().trimmed()))
                showSavedValues();
        });
    });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { guardUi(this, [&] { saveSettings(); }); });

    auto *buttons = new QWidget(this);
    auto *flow = new FlowLayout(buttons, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    m_incremental = button(buttons, QStringLiteral("增量同步"), ButtonLook::Filled, s->standardIcon(QStyle::SP_BrowserReload),
                           "incrementalSyncButton");
    m_full = button(buttons, QStringLiteral("全量同步"), ButtonLook::Outlined, s->standardIcon(QStyle::SP_ArrowDown),
                    "fullSyncButton");
    m_stop = button(buttons, QStringLiteral("停止"), ButtonLook::Outlined, s->standardIcon(QStyle::SP_BrowserStop),
                    "stopSyncButton");
    m_save = button(buttons, QStringLiteral("保存配置"), ButtonLook::Outlined, s->standardIcon(QStyle::SP_DialogSaveButton),
                    "saveSyncButton");
    flow->addWidget(m_incremental);
    flow->addWidget(m_full);
    flow->addWidget(m_stop);
    flow->addWidget(m_save);
    column->addWidget(buttons);
    m_spinner = new SettingsBusyIcon(m_incremental, Qt::white);
    connect(m_incremental, &QPushButton::clicked, this, [this] { guardUi(this, [&] { runIncremental(); }); });
    connect(m_full, &QPushButton::clicked, this, [this] { guardUi(this, [&] { confirmFullSync(); }); });
    connect(m_stop, &QPushButton::clicked, this, [this] { guardUi(this, [&] { stop(); }); });
    connect(m_save, &QPushButton::clicked, this, [this] { guardUi(this, [&] { saveSettings(); }); });

    m_log = new SettingsLogField(kIdleLogLabel, this);
    column->addWidget(m_log);
    m_log->setText(shownText(m_sync.log().lines()));

    m_refresh.setSingleShot(true);
    m_refresh.setInterval(refreshIntervalMs);
    connect(&m_refresh, &QTimer::timeout, this, &SyncSection::refreshLog);
    connect(&m_sync.log(), &SyncLog::changed, this, &SyncSection::onLogChanged);
    connect(&m_sync.running(), &ObservableSignal::changed, this, &SyncSection::followRunning);
    // Sets the first state by hand, since the signal tells only of later changes and a run may
    // already be going on. It uses the buttons, spinner and log field, so it comes after them.
    followRunning();
}

SyncSection::~SyncSection() = default;

QString SyncSection::shownText(const QStringList &lines)
{
    const qsizetype first = std::max<qsizetype>(0, lines.size() - shownLineCount);
    QString text;
    qsizetype size = 0;
    for (qsizetype i = first; i < lines.size(); ++i)
        size += lines[i].size() + 1;
    text.reserve(size);
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (i > first)
            text += u'\n';
        text += lines[i];
    }
    return text;
}

void SyncSection::followRunning()
{
    const bool running = m_sync.running().get();
    m_incremental->setText(running ? QStringLiteral("同步中...") : QStringLiteral("增量同步"));
    m_incremental->setEnabled(!running);
    m_spinner->setRunning(running);
    m_full->setEnabled(!running);
    m_stop->setVisible(running);
    m_save->setEnabled(!running);
    m_log->setLabel(running ? QStringLiteral("同步中...") : kIdleLogLabel);
    m_log->setHint(running ? QString() : QStringLiteral("尚无同步记录"));
}

void SyncSection::onLogChanged()
{
    m_pending = true;
    // A running timer is not restarted, so a steady stream of lines cannot hold the refresh back.
    // Changes at 0, 100 and 200 ms share one refresh at 250 ms; one at 260 ms leads to the next at
    // 510 ms.
    if (!m_refresh.isActive())
        m_refresh.start();
}

void SyncSection::refreshLog()
{
    if (!m_pending)
        return;
    // A hidden section takes the log when it is shown again.
    if (!isVisible())
        return;
    // Cleared before the text is taken, so a change signalled during the update asks for a new
    // refresh and is not lost.
    m_pending = false;
    ++m_refreshes;
    m_log->setText(shownText(m_sync.log().lines()));
    // The document may lay out its last lines only after this event.
    QTimer::singleShot(0, m_log, [log = QPointer<SettingsLogField>(m_log)] {
        if (log)
            log->showEnd();
    });
}

void SyncSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // An active timer will do the refresh itself; this covers one that ran out while the section
    // was hidden.
    if (m_pending && !m_refresh.isActive())
        refreshLog();
}

bool SyncSection::saveSettings(bool quiet)
{
    if (m_controller.saveSyncSettings(m_address->text().trimmed(), m_password->text(), quiet))
        return true;
    showSavedValues();
    return false;
}

// Rewrites both fields, so an edit not yet saved in either one is dropped.
void SyncSection::showSavedValues()
{
    m_address->setText(m_sync.serverUrl().get());
    m_password->setText(m_sync.password().get());
}

void SyncSection::runIncremental()
{
    if (!saveSettings(true))
        return;
    m_controller.startIncrementalSync();
}

void SyncSection::confirmFullSync()
{
    // The normalized form serves for both the check and the question; an address that normalizes
    // to nothing stops here, before the dialog.
    const QString address = normalizeServerUrl(m_address->text());
    if (address.isEmpty()) {
        showToast(this, QStringLiteral("需要配置"), QStringLiteral("请先填写同步服务器地址"));
        return;
    }
    // The answer may come after the section is gone, hence the guarded pointer. The fields are
    // saved only on a yes, so a refusal leaves the settings as they were.
    const QPointer<SyncSection> self(this);
    FullSyncConfirmDialog::ask(this, address, [self](bool confirmed) {
        if (!confirmed || !self)
            return;
        if (self->saveSettings(true))
            self->m_controller.startFullSync();
    });
}

// Only asks for the stop; the buttons change back when the running flag does.
void SyncSection::stop() { m_sync.requestStop(); }
