// What a type selector of the pages lists: the values of its parameter that
// have a name of their own, each choosing its own value. An effect type of a
// two-byte parameter spans thousands of values, of which only some are
// effects. The mixer's master strip and the common detail page list by this
// one rule.
//
// GUI thread, as the pages that use it.
#pragma once

#include "interfaces/IMemAPI.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace SelectorChoices {

struct Choices
{
    QStringList labels;
    QList<int> valueIndexes; // empty: label i is value index i
};

// A selector's parameter: where its texts come from and its range.
struct Source
{
    IMemAPI *api = nullptr;
    int displayChannel = 0;
    int element = 0;
    int param = 0;
    int min = 0;
    int max = -1;
};

inline QString textOf(const Source &s, int value)
{
    QString text;
    s.api->MAPI_getDisplayStringForValue(s.displayChannel, 0, &text, nullptr, value, 0, s.element, s.param);
    return text;
}

// Whether text is a name of value: an empty text or the bare number is not.
// Asked for every value of a list: the text is read as a number in place.
inline bool isName(const QString &text, int value)
{
    if (text.isEmpty())
        return false;
    const qsizetype n = text.size();
    const bool negative = text.at(0) == QLatin1Char('-');
    const qsizetype first = negative ? 1 : 0;
    // Ten digits hold any int; a lone sign or a leading zero is not how a
    // number is written.
    if (negative != (value < 0) || n == first || n - first > 10
        || (text.at(first) == QLatin1Char('0') && n - first > 1))
        return true;
    qint64 magnitude = 0;
    for (qsizetype i = first; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return true;
        magnitude = magnitude * 10 + (c - u'0');
    }
    return magnitude != (negative ? -qint64(value) : qint64(value));
}

// The named values in value order. A parameter without a named value lists
// every value by its text (valueIndexes empty).
inline Choices named(const Source &s)
{
    Choices choices;
    QStringList all;
    for (int v = s.min; v <= s.max; ++v) {
        const QString text = textOf(s, v);
        if (isName(text, v)) {
            choices.labels.append(text);
            choices.valueIndexes.append(v - s.min);
        } else if (choices.labels.isEmpty()) {
            all.append(text);
        }
    }
    if (choices.labels.isEmpty())
        choices.labels = all;
    return choices;
}

// Lists value in its place when it is in range and not listed yet: a value
// without a name that the memory holds is shown, not the choice before it.
inline void include(Choices &choices, const Source &s, int value)
{
    if (choices.valueIndexes.isEmpty() || value < s.min || value > s.max)
        return;
    const int index = value - s.min;
    const auto at = std::lower_bound(choices.valueIndexes.begin(), choices.valueIndexes.end(), index);
    if (at != choices.valueIndexes.end() && *at == index)
        return;
    const qsizetype position = at - choices.valueIndexes.begin();
    choices.valueIndexes.insert(position, index);
    choices.labels.insert(position, textOf(s, value));
}

} // namespace SelectorChoices
