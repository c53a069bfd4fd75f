#pragma once

#include <QString>

#include <functional>

// Where the editor's search, merge and snippet commands send their notices: title first, then the
// message, and how long it stays (kDefaultToastMs unless a command asks for less).
using EditorCommandToast = std::function<void(const QString &title, const QString &message, int durationMs)>;

inline constexpr int kDefaultToastMs = 3000;
