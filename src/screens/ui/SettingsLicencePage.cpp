/*
 * Shows the app's name and version above a two-page stack: a list of components and the licence
 * text of the chosen one. The route arguments carry the heading's values, while the entries are
 * handed to the constructor. showEntry moves between the two pages and keeps m_shown in step,
 * which the back button reads to decide where to go.
 */
#include "screens/ui/SettingsLicencePage.h"

#include "core/AppInfo.h"
#include "core/ui/RootApp.h"
#include "screens/ui/SettingsWidgets.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

// The keys must stay the same as those the constructor reads; a missing one would leave its part
// of the heading empty.
QVariantMap SettingsLicencePage::routeArguments(const AppInfo &info)
{
    return {{QStringLiteral("appName"), info.appName},
            {QStringLiteral("version"), info.version},
            {QStringLiteral("buildNumber"), info.buildNumber}};
}

SettingsLicencePage::SettingsLicencePage(RootApp &root, const QVariantMap &arguments, QList<LicenceEntry> entries,
                                         QWidget *parent)
    : QWidget(parent), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("LicencePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<RootApp> rootPtr(&root);
    QPointer<SettingsLicencePage> self(this);
    // From a licence text the button returns to the list, and from the list it leaves the page.
    // The guarded pointers turn the callback into a no-op for an object that is already gone.
    column->addWidget(SettingsWidgets::appBar(this, QStringLiteral("开源软件声明"), [self, rootPtr] {
        if (self && self->m_shown >= 0)
            self->showEntry(-1);
        else if (rootPtr)
            rootPtr->popRoute();
    }));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    column->addLayout(body, 1);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("licenceHeading"));
    m_heading->setAlignment(Qt::AlignHCenter);
    // The label shows rich text, so the values are escaped to keep characters such as < or & from
    // being read as markup. Both are filled in by one arg call, so a "%2" inside the name is not
    // replaced.
    m_heading->setText(QStringLiteral("<div style=\"font-size: 20pt; font-weight: 600\">%1</div><div>%2</div>")
                           .arg(arguments.value(QStringLiteral("appName")).toString().toHtmlEscaped(),
                                QString(arguments.value(QStringLiteral("version")).toString() + QStringLiteral(" (Build ")
                                        + arguments.value(QStringLiteral("buildNumber")).toString() + u')')
                                    .toHtmlEscaped()));
    body->addWidget(m_heading);

    m_stack = new QStackedWidget(this);
    body->addWidget(m_stack, 1);
    m_list = new QListWidget(m_stack);
    m_list->setObjectName(QStringLiteral("licenceList"));
    m_list->setSpacing(2);
    // Rows are added in the order of m_entries, so a row number serves directly as the index for
    // showEntry.
    for (const LicenceEntry &entry : m_entries) {
        QString line = entry.name;
        if (!entry.licences.isEmpty()) {
            // At most three licences are named: five give the first three and an ellipsis, exactly
            // three give no ellipsis. An entry with none keeps a single line.
            QStringList shown = entry.licences.mid(0, 3);
            if (entry.licences.size() > 3)
                shown.append(QStringLiteral("…"));
            line += u'\n' + shown.join(QStringLiteral(", "));
        }
        m_list->addItem(line);
    }
    m_stack->addWidget(m_list);
    // Activation covers the keyboard. Where a single click also activates, both signals arrive,
    // and the second call just shows the same entry again.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { showEntry(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { showEntry(m_list->row(item)); });

    auto *detail = new QWidget(m_stack);
    auto *detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(8);
    m_entryTitle = new QLabel(detail);
    m_entryTitle->setObjectName(QStringLiteral("licenceTitle"));
    m_entryTitle->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    detailColumn->addWidget(m_entryTitle);
    m_text = new QPlainTextEdit(detail);
    m_text->setObjectName(QStringLiteral("licenceText"));
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    detailColumn->addWidget(m_text, 1);
    // The order of adding matters: showEntry relies on the list being page 0 and this detail page
    // being page 1.
    m_stack->addWidget(detail);
}

void SettingsLicencePage::showEntry(int index)
{
    // An index outside the entries means the list; the back button passes -1 for this.
    if (index < 0 || index >= m_entries.size()) {
        m_shown = -1;
        m_stack->setCurrentIndex(0);
        return;
    }
    m_shown = index;
    m_entryTitle->setText(m_entries[index].name);
    m_text->setPlainText(m_entries[index].text);
    m_stack->setCurrentIndex(1);
}

void registerLicencePage(RootApp &root)
{
    // The entries are collected when the factory is called, not at registration. The page is
    // created without a parent.
    root.registerPage(kLicencesRoute, [](RootApp &app, const QVariantMap &arguments) -> QWidget * {
        return new SettingsLicencePage(app, arguments, builtLicences());
    });
}
