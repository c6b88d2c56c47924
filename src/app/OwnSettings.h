#pragma once

#include "fs/Result.h"

#include <QString>

namespace vqx {

// Settings of this program that the Windows settings file has no place for; they live in a
// small file of their own beside it, so VelSetts.ini keeps its layout. Lines "Name=value".
struct OwnSettings {
    static constexpr int kMaxIdleMinutes = 1440;
    static constexpr int kMinGeneratedLength = 4;
    static constexpr int kMaxGeneratedLength = 64;

    int IdleLockMinutes = 0; // 0: the window never locks for idleness
    int GenLength = 20;
    bool GenLower = true;
    bool GenUpper = true;
    bool GenDigits = true;
    bool GenSymbols = true;

    // A missing or unreadable file, or a value out of range, gives the default.
    static OwnSettings readFile(const QString& path);
    Status writeFile(const QString& path) const;
    bool operator==(const OwnSettings&) const = default;
};

QString ownSettingsPath(const QString& appDataDir);

} // namespace vqx
