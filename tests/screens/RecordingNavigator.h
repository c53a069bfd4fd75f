#pragma once

#include "core/Routes.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <utility>

// A navigator on the home page that records every route opened, with its arguments.
class RecordingNavigator : public Navigator
{
public:
    bool pushNamed(const QString &route, const QVariantMap &arguments) override
    {
        pushes.append({route, arguments});
        return true;
    }
    void pop() override {}
    QString currentRoute() const override { return Routes::home; }

    QList<std::pair<QString, QVariantMap>> pushes;
};
