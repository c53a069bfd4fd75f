#pragma once

#include <QString>

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

// Names of parameterised tests: letters and digits of the text kept, every other run of
// characters (blanks, punctuation, Chinese) one "_"; "empty" when nothing is left.
inline std::string testName(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !name.empty())
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? std::string("empty") : name;
}

inline std::string testName(const char *text)
{
    return testName(std::string_view(text ? text : ""));
}

inline std::string testName(const QString &text)
{
    return testName(std::string_view(text.toStdString()));
}

// For tables whose texts may clean up alike: the case's position first ("03_attachment_x_png").
inline std::string indexedTestName(std::size_t index, std::string_view text)
{
    const std::string position = (index < 10 ? "0" : "") + std::to_string(index);
    const std::string rest = testName(text);
    return position + "_" + rest;
}
