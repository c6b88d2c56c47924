#pragma once

#include "fs/Result.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace vqx {

// The settings file "VelSetts.ini": one 1313-byte record, little-endian, Windows-1252 text.
// Fields whose meaning is not used here are kept in `raw` and written back unchanged.
struct Settings {
    static constexpr int kSize = 1313;

    std::array<float, 4> window{}; // left, top, width, height (twips)
    QString fontName;              // text(128)
    qint16 fontBold = 0;
    float fontSize = 0;
    std::array<float, 4> columnWidths{}; // columns 1..4 (twips)
    qint16 SingleClick = 0;
    qint16 OnTop = 0;
    double PassDeleteTime = 0; // OLE date
    qint16 exitState178 = 0;
    qint16 TipsOff = 0;
    qint16 HideUsernames = 0;
    qint32 StartState = 0;
    qint32 exitState188 = 0;
    qint16 optionsWindow200 = 0;
    QString BackupDir; // text(260)
    qint16 NoPasswordPrompt = 0;
    QString RememberedPassword; // clear; digit-coded in the file (text(299))
    QString MsgFlags;           // text(100)
    qint16 CompanionWithMain = 0;
    qint16 CompanionWithEdit = 0;
    qint16 exitState871 = 0;
    QString BrowserExeName; // text(128)
    qint16 exitState1001 = 0;
    QString BrowserPath; // text(256)
    double LastRun = 0;  // OLE date
    qint16 exitState1267 = 0;
    qint16 LocalBrowser = 0;
    qint16 ClockOff = 0;
    qint16 ClockMode = 0;
    qint16 TrayIconNext = 0;
    qint16 ListMode = 0;
    float LeftPaneWidth = 0;
    qint16 EditOnTop = 0;
    qint16 AddPageKeyboard = 0;
    qint32 RunState = 0;
    qint16 AllowPopups = 0;
    qint16 AllowBrowserMsgs = 0;

    QByteArray raw = QByteArray(kSize, '\0'); // the record as read; carried fields live here

    // Parses a record (text fields trimmed, the remembered password decoded).
    static Result<Settings> fromBytes(const QByteArray& record);
    QByteArray toBytes() const;

    // The record shipped as the template: marked as never run, so the first start applies the
    // first-run defaults.
    static Settings neverRun();

    static Result<Settings> readFile(const QString& path);
    Status writeFile(const QString& path) const;
};

inline QString defaultMsgFlags() {
    return QString(100, QLatin1Char('0'));
}

} // namespace vqx
