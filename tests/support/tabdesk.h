#pragma once

#include "workingfolder.h"

#include <QString>
#include <QTemporaryDir>

#include <optional>

// What the tests of a dongle tab's windows share: every page registered, a short
// user firmware file to choose, and a working folder of its own per test function.
class TabDesk
{
public:
    // For initTestCase(): registers the pages and writes the firmware file;
    // false when the file could not be written.
    bool setUp();
    // For cleanupTestCase().
    void tearDown();
    // For init(): a new working folder; false when it could not be entered.
    bool enterFolder();
    // For cleanup(): the real file chooser again and the folder gone.
    void leaveFolder();

    QString firmware() const { return m_firmware; }
    // Where further files for the test go.
    QString filesPath() const { return m_files.path(); }

private:
    std::optional<WorkingFolder> m_folder;
    QTemporaryDir m_files;
    QString m_firmware;
};
