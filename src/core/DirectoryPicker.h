#pragma once

#include <QString>

#include <optional>

// The platform's directory picker.
class DirectoryPicker
{
public:
    virtual ~DirectoryPicker() = default;

    // Lets the user pick a directory; none when the picker was cancelled.
    virtual std::optional<QString> pickDirectory() = 0;
};
