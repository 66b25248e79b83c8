/*
 * Prepares what the tab window tests share: the registered pages, a firmware file written into the
 * temporary directory, and a working folder for each test.
 */
#include "tabdesk.h"

#include "allpages.h"
#include "filechooser.h"
#include "firmwarefile.h"
#include "pageregistry.h"

#include <QMetaType>

#include <cstdint>

bool TabDesk::setUp()
{
    qRegisterMetaType<uint8_t>("uint8_t");
    registerAllPages();
    m_firmware = FirmwareFile::write(m_files.path(), QStringLiteral("user.bin"),
                                     FirmwareFile::shortForm(FirmwareFile::body(3000, 9)));
    return !m_firmware.isEmpty();
}

void TabDesk::tearDown()
{
    PageRegistry::unregisterAll();
}

bool TabDesk::enterFolder()
{
    // emplace destroys any folder left from an earlier test before making and entering the new
    // one.
    return m_folder.emplace().entered();
}

void TabDesk::leaveFolder()
{
    setFileChooser(FileChooserFunction());
    m_folder.reset();
}
