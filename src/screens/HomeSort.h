#pragma once

#include <QString>

// The sort fields of the home notes list, as the store's ORDER BY knows them.
namespace HomeSort {
inline const QString name = QStringLiteral("name");
inline const QString updatedAt = QStringLiteral("updated_at");
inline const QString createdAt = QStringLiteral("created_at");
} // namespace HomeSort
