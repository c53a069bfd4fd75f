#pragma once

#include <QLineEdit>

#include <functional>

// A dense one-line filter field: a search icon in front, a clear button while it holds text;
// every change reports the new text (the clear button reports "").
class FilterField : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr int fieldHeight = 48;

    FilterField(const QString &hint, std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);
};
