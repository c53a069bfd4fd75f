/*
 * Shows a title, a text and a confirm button that stays locked while m_remaining counts down to 0.
 * The first show starts the repeating timer, onTick() lowers the count, and refresh() derives both
 * the label and the enabled state of the button from it. The confirm action runs through guardUi
 * and does not close anything here.
 */
#include "core/ui/CountdownConfirmDialog.h"

#include "core/ui/AppStyle.h"
#include "core/ui/DraggableDialog.h"
#include "core/ui/ErrorGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CountdownConfirmDialog::CountdownConfirmDialog(const QString &title, const QString &content, const QString &confirmLabel,
                                               int seconds, std::function<void()> onConfirm, QWidget *parent,
                                               std::chrono::milliseconds tick)
    : QWidget(parent), m_confirmLabel(confirmLabel), m_remaining(std::max(0, seconds)), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QStringLiteral("CountdownConfirmDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_title = new QLabel(title, this);
    m_title->setProperty("dialogTitle", true);
    m_content = new QLabel(content, this);
    m_content->setWordWrap(true);
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_button = new QPushButton(this);
    setButtonLook(m_button, ButtonLook::Filled);
    layout->addWidget(m_title);
    layout->addWidget(m_content);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_button);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    // At least 1 ms, since a QTimer with interval 0 would fire on every turn of the event loop.
    m_timer->setInterval(static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, tick.count())));
    connect(m_timer, &QTimer::timeout, this, &CountdownConfirmDialog::onTick);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_remaining == 0 && m_onConfirm)
            guardUi(this, std::function<void()>(m_onConfirm));
    });
    refresh();
}

void CountdownConfirmDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Set here and not in the constructor, where the widget need not be in its final window yet
    // and the width depends on that window.
    m_content->setFixedWidth(dialogContentWidth(this));
    // Showing the widget again must not start the timer a second time. With 0 seconds the button
    // is unlocked from the start and no timer runs.
    if (!m_started) {
        m_started = true;
        if (m_remaining > 0)
            m_timer->start();
    }
}

void CountdownConfirmDialog::onTick()
{
    if (!isVisible()) {
        m_timer->stop();
        return;
    }
    // From 3 the ticks give 2, 1 and 0; the tick that finds 1 also stops the timer, so the count
    // cannot go below 0.
    if (m_remaining > 1) {
        --m_remaining;
    } else {
        m_timer->stop();
        m_remaining = 0;
    }
    refresh();
    Q_EMIT remainingChanged(m_remaining);
}

void CountdownConfirmDialog::refresh()
{
    if (m_remaining > 0) {
        m_button->setText(m_confirmLabel + QStringLiteral(" (") + QString::number(m_remaining) + QStringLiteral(")"));
        m_button->setEnabled(false);
    } else {
        m_button->setText(m_confirmLabel);
        m_button->setEnabled(true);
    }
}
