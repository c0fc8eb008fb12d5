// Which texts of a type selector's values are names of their own: every
// text but an empty one and the value written as a plain number.
#include "addons/common/SelectorChoices.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(SelectorChoices, ANameIsAnyTextButTheValueWrittenAsANumber)
{
    const struct
    {
        const char16_t *text;
        int value;
        bool name;
    } cases[] = {
        {u"", 5, false},
        {u"5", 5, false},
        {u"0", 0, false},
        {u"-12", -12, false},
        {u"16383", 16383, false},
        {u"2147483647", INT_MAX, false},
        {u"-2147483648", INT_MIN, false},
        {u"Hall 1", 1, true},
        {u"6", 5, true},
        {u"-5", 5, true},
        {u"5", -5, true},
        {u"05", 5, true},
        {u"-0", 0, true},
        {u"+5", 5, true},
        {u"-", 0, true},
        {u"1a", 1, true},
        {u" 1", 1, true},
        {u"4294967301", 5, true},
        {u"12345678901", 1, true},
        {u"\u0663", 3, true},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(SelectorChoices::isName(text, c.value), c.name) << qPrintable(text) << " for " << c.value;
    }
}

} // namespace
