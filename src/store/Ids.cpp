#include "store/Ids.h"

#include <QRandomGenerator>

QString newId()
{
    static const char digits[] = "0123456789abcdef";
    QString id(16, QLatin1Char('0'));
    auto *rng = QRandomGenerator::system();
    for (int i = 0; i < 16; ++i)
        id[i] = QLatin1Char(digits[rng->bounded(16)]);
    return id;
}

bool isValidId(const QString &id)
{
    if (id.size() != 16)
        return false;
    for (QChar c : id) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}
