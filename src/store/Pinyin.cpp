/*
 * Builds the key one UTF-16 unit at a time and stops once it is full; a unit whose initial is 0 is
 * skipped. "My Trip 2024!" gives "mytrip20".
 */
#include "store/Pinyin.h"

#include "store/PinyinTable.h"

QString pinyinSortKey(const QString &text)
{
    constexpr qsizetype maxLength = 8;
    QString key;
    key.reserve(maxLength);
    for (QChar ch : text) {
        if (key.size() >= maxLength)
            break;
        const char16_t u = ch.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z')) {
            key.append(ch);
        } else if (u >= u'A' && u <= u'Z') {
            key.append(QChar(u - u'A' + u'a'));
        } else if (const char initial = pinyinInitial(u)) {
            key.append(QLatin1Char(initial));
        }
    }
    return key;
}
