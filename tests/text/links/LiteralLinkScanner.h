#pragma once

#include "text/links/LinkScanner.h"

#include <QList>
#include <QString>

// The link grammar applied step by step and rescanning freely: quadratic on
// hostile input, but plain enough to check the indexed scanner against.
QList<LinkOccurrence> literalLinkOccurrences(const QString &text);
