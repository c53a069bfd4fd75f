#pragma once

#include <QString>
#include <QStringList>

// True when every word, case-insensitively, is part of the name or of the pinyin key (one word
// may match the name and another the key); true without words.
bool matchesFilterWords(const QString &name, const QString &pinyinKey, const QStringList &words);
