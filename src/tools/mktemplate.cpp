// Writes the template settings file shipped beside the program: a record marked as never run,
// so the first start applies the first-run defaults.
#include "base/SettingsRecord.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vqx-mktemplate OUTPUT\n");
        return 2;
    }
    const vqx::Settings s = vqx::Settings::neverRun();
    const QString path = QString::fromLocal8Bit(argv[1]);
    const auto status = s.writeFile(path);
    if (!status) {
        std::fprintf(stderr, "vqx-mktemplate: %s\n", qPrintable(status.error()));
        return 1;
    }
    // Installed beside the program, every user of the machine reads it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return 0;
}
