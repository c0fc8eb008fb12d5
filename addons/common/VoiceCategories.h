// The instrument's voice categories in its own order: the two-letter code
// its voice tables carry (what the mixer's category display shows, "Ap") and
// the name a user reads ("A.Piano", translated in the context "VoiceList").
#pragma once

#include <QLatin1String>
#include <QString>

namespace VoiceCategories {

struct Category
{
    const char *code;
    const char *name;
};

inline constexpr int kCount = 17;

inline constexpr Category kAll[kCount] = {
    {"--", "-------"},        {"Ap", "A.Piano"},       {"Kb", "Keyboard"},       {"Or", "Organ"},
    {"Gt", "Guitar/Plucked"}, {"Ba", "Bass"},          {"St", "Strings"},        {"Br", "Brass"},
    {"Rp", "Reed/Pipe"},      {"Ld", "Syn.Lead"},      {"Pd", "Syn.Pad/Choir"},  {"Sc", "Syn.Comp"},
    {"Cp", "Chromatic Perc"}, {"Dr", "Drum/Perc"},     {"Se", "Sound Effect"},   {"Me", "Musical FX"},
    {"Co", "Combination"},
};

// The untranslated name of the category with code; null for an unknown code.
inline const char *nameOf(const QString &code)
{
    for (const Category &c : kAll)
        if (code == QLatin1String(c.code))
            return c.name;
    return nullptr;
}

} // namespace VoiceCategories
