#pragma once

#include <QStringList>
#include <QStringView>

// The keywords of a search query or a list filter: the text cut at every run of white space
// (any character QChar::isSpace takes, the full-width blank U+3000 included), empty pieces
// dropped. The one rule for the home search, the editor's search, the preview highlight and the
// list filters, so that a query finds the same words everywhere.
QStringList splitKeywords(QStringView text);
