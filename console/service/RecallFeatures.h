// The features a total recall moves, as the host lists them to the user: the
// description handed out by MAPI_recallFeatureSet, and the names a non-zero
// feature mask picks, bit 0 first. The recall engine picks its features by
// these names, so they must match the voice memory's bulk transmit names.
#pragma once

#include <QString>

#include <cstdint>

namespace RecallFeatures {

// Bit n of a non-zero feature mask picks kMaskNames[n].
constexpr const char *kMaskNames[] = {"Multi", "Normal User 1", "Normal User 2", "Drum User"};

// What a mask of 0 asks for, as the description's first entry names it.
constexpr char kAll[] = "All";

// The feature the host offers first.
constexpr uint32_t kPreferredFeature = 1;

// "All" and the mask names, joined by ";".
inline QString description()
{
    QString text = QString::fromLatin1(kAll);
    for (const char *name : kMaskNames)
        text += QLatin1Char(';') + QString::fromLatin1(name);
    return text;
}

} // namespace RecallFeatures
