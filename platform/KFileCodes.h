// File type and creator codes of the Mac file system. Files on Linux carry
// no such codes, so setting them does nothing and succeeds; the writers call
// it where the Mac build set them, so the call sites stay as they are.
#pragma once

#include <QString>

namespace KPlatform {

inline bool setFileTypeAndCreator(const QString &path, const char *type, const char *creator)
{
    Q_UNUSED(path);
    Q_UNUSED(type);
    Q_UNUSED(creator);
    return true;
}

} // namespace KPlatform
