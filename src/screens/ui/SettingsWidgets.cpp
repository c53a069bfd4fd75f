#include "screens/ui/SettingsWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace SettingsWidgets {

QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("fieldLabel", true);
    return label;
}

QPushButton *button(QWidget *parent, const QString &text, ButtonLook look, const QIcon &icon, const char *objectName)
{
    auto *b = new QPushButton(icon, text, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    setButtonLook(b, look);
    b->setAutoDefault(false);
    return b;
}

QWidget *appBar(QWidget *parent, const QString &title, std::function<void()> onBack)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("AppBar"));
    markAsBar(bar);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(bar->style()->standardIcon(QStyle::SP_ArrowBack));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(QStringLiteral("返回"));
    QObject::connect(back, &QToolButton::clicked, bar, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    row->addWidget(back);
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("appBarTitle"));
    label->setProperty("barTitle", true);
    row->addWidget(label, 1);
    return bar;
}

} // namespace SettingsWidgets
