#include "editor/ui/EditorTextLayout.h"

#include <QStringView>

int EditorTextLayout::paragraphIndexAt(const QString &text, int offset) const
{
    const int end = qBound(0, offset, int(text.size()));
    return int(QStringView(text).first(end).count(u'\n'));
}
